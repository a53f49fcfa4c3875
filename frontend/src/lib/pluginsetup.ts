// The real page-plugin host: the back end's plugin methods behind sandboxed frames.
import * as api from './bridge';
import { makeSandboxFrame } from './frames';
import { PluginHost } from './pluginhost';
import { pluginHost } from './plugins';
import { fill } from './i18n';
import { page } from './state.svelte';

// The plugin view on screen, kept for this tab: when the desktop shell has to end a page that
// stopped answering (a view's script that loops holds WebKitGTK's page), the page it loads again
// ("#recovered") names the view that was open.
const OPEN_VIEW_KEY = 'tulvo-plugin-view';

export function markOpenView(id: string | null) {
  try {
    if (id) sessionStorage.setItem(OPEN_VIEW_KEY, id);
    else sessionStorage.removeItem(OPEN_VIEW_KEY);
  } catch {
    // No storage: the note after a recovery names no view.
  }
}

/** What to tell the user after the shell loaded a page that had stopped answering; null otherwise. */
export function recoveryNote(texts: Record<string, string>): string | null {
  if (location.hash !== '#recovered') return null;
  history.replaceState(history.state, '', location.pathname + location.search);
  let id: string | null = null;
  try {
    id = sessionStorage.getItem(OPEN_VIEW_KEY);
    sessionStorage.removeItem(OPEN_VIEW_KEY);
  } catch {
    id = null;
  }
  return id ? fill(texts.plugin_viewHung, { name: id }) : texts.page_recovered;
}

export function installPluginHost() {
  pluginHost.install(
    new PluginHost({
      getPlugins: api.GetJSPlugins,
      loadCode: api.LoadPluginJS,
      loadView: api.LoadPluginView,
      readFile: api.PluginReadFile,
      writeFile: api.PluginWriteFile,
      notify: api.PluginNotify,
      fetch: api.PluginFetch,
      copy: (text) => api.PasteClipboardEntry(text),
      makeFrame: makeSandboxFrame,
    }),
  );
  const note = recoveryNote(page.t.ui);
  if (note) setTimeout(() => page.showToast(note, 6000), 500);
}
