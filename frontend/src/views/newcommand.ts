import { page } from '../lib/state.svelte';

/** "+ New" buttons: back to search, then the command prefix with the caret after it. */
export function startNew(prefix: string) {
  page.switchMode('search');
  setTimeout(() => {
    page.query = prefix;
    setTimeout(() => page.focusSearch(), 0);
  }, 50);
}
