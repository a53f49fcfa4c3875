// The list views' shared plumbing: one back-end call fills the rows, and views whose rows the
// arrow keys walk publish their length and keep the selected row in view.
import { page, logFailure } from './state.svelte';

export interface ListSource<T> {
  /** The call's name, for the failure log. */
  what: string;
  fetch: () => Promise<T[]>;
  /** The rows to show of those answered; all when absent. */
  keep?: (row: T) => boolean;
}

/**
 * Rows of one back-end list. A failed call (or an answer that is not a list of records) is
 * logged and leaves the rows shown before.
 */
export class ListView<T extends object> {
  rows = $state.raw<T[]>([]);

  constructor(private readonly source: ListSource<T>) {}

  load = async (): Promise<void> => {
    try {
      const list: unknown = await this.source.fetch();
      if (!Array.isArray(list)) throw new Error('not a list');
      const records = list.filter((r): r is T => r !== null && typeof r === 'object');
      this.rows = this.source.keep ? records.filter(this.source.keep) : records;
    } catch (e) {
      logFailure(this.source.what, e);
    }
  };

  /** Loads now and then every `ms` milliseconds; answers the stop (for onMount). */
  poll(ms: number): () => void {
    void this.load();
    const t = setInterval(this.load, ms);
    return () => clearInterval(t);
  }
}

/**
 * For a list the arrow keys walk with `page.selected`: publishes its length as
 * `page.listLength` and scrolls the row whose data-index is selected into view inside `box`.
 * Call while the component initialises.
 */
export function followSelection(count: () => number, box: () => HTMLElement | null) {
  $effect(() => {
    page.listLength = count();
  });
  $effect(() => {
    const i = page.selected;
    box()?.querySelector(`[data-index="${i}"]`)?.scrollIntoView?.({ block: 'nearest' });
  });
}
