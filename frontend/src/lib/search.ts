// One search run per query: optional pause, page plugins, the back end, follow-up loads.
// Cancelling a run drops its pending pause and every answer that arrives afterwards.
import type { Item } from './types';
import { filterHiddenItems, searchDelay } from './tables';

export interface SearchDeps {
  search: (q: string) => Promise<Item[]>;
  fetchWeather: (place: string) => Promise<Item[]>;
  searchGiphy: (q: string) => Promise<Item[]>;
  /** Page plugins' answer; an empty list means none answered. */
  plugins?: (q: string) => Promise<Item[]>;
  hiddenTabs: () => readonly string[] | null | undefined;
  show: (items: Item[]) => void;
  onError?: (what: string, e: unknown) => void;
}

const asList = (v: unknown): Item[] => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);

export function runSearch(query: string, deps: SearchDeps): () => void {
  let cancelled = false;
  const fail = (what: string, e: unknown) => deps.onError?.(what, e);

  const followUp = async (items: Item[]) => {
    if (items.length !== 1) return;
    const only = items[0];
    let next: Promise<Item[]> | null = null;
    if (only.category === 'weather_loading') next = deps.fetchWeather(String(only.path ?? ''));
    else if (only.category === 'gif_loading') next = deps.searchGiphy(String(only.path ?? ''));
    if (!next) return;
    try {
      const more = asList(await next);
      if (!cancelled) deps.show(filterHiddenItems(more, deps.hiddenTabs()));
    } catch (e) {
      fail('follow-up load', e);
    }
  };

  const go = async () => {
    if (cancelled) return;
    if (query.trim() !== '' && deps.plugins) {
      try {
        const fromPlugins = asList(await deps.plugins(query));
        if (cancelled) return;
        if (fromPlugins.length > 0) {
          deps.show(fromPlugins);
          return;
        }
      } catch (e) {
        fail('plugin search', e);
      }
    }
    let items: Item[];
    try {
      items = filterHiddenItems(asList(await deps.search(query)), deps.hiddenTabs());
    } catch (e) {
      fail('Search', e);
      items = [];
    }
    if (cancelled) return;
    deps.show(items);
    await followUp(items);
  };

  const delay = searchDelay(query);
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (delay > 0) timer = setTimeout(go, delay);
  else void go();
  return () => {
    cancelled = true;
    clearTimeout(timer);
  };
}
