// The page-plugin host as the page shell sees it. App.svelte installs the real host
// (lib/pluginhost.ts over sandboxed frames); until then the search pipeline skips the plugin step
// and the tab bar shows no plugin tabs.
import type { Item } from './types';
import type { PluginFrame } from './pluginhost';

/** A page plugin that has a view, as a tab of the tab bar. */
export interface PluginTab {
  id: string;
  name: string;
  /** An emoji or short text, shown as written; empty when `iconData` is the icon. */
  icon: string;
  /** The manifest's icon file (PNG, JPEG, GIF, WebP or ICO) as base64, read by the back end. */
  iconData?: string;
}

export interface PluginHostImpl {
  /** Loads the page plugins; answers those that have a view, as tabs. */
  load(): Promise<PluginTab[]>;
  /** The plugins' answer to a query; empty when none answers. */
  search(query: string): Promise<Item[]>;
  setToast?(fn: (text: string, ms?: number) => void): void;
  /** The HTML of a plugin's view ('' for none), or null for an unknown id. */
  viewHtml?(id: string): Promise<string | null>;
  /** A frame showing a view's HTML, with the host's services. */
  openView?(id: string, html: string, onEscape?: () => void, onStopped?: (why: string) => void): PluginFrame;
  info?(id: string): PluginTab | null;
}

let impl: PluginHostImpl | null = null;
let toast: ((text: string, ms?: number) => void) | null = null;

export const pluginHost = {
  install(host: PluginHostImpl) {
    impl = host;
    if (toast) host.setToast?.(toast);
  },
  active: () => impl !== null,
  setToast(fn: (text: string, ms?: number) => void) {
    toast = fn;
    impl?.setToast?.(fn);
  },
  load: (): Promise<PluginTab[]> => (impl ? impl.load() : Promise.resolve([])),
  search: (q: string): Promise<Item[]> => (impl ? impl.search(q) : Promise.resolve([])),
  viewHtml: (id: string): Promise<string | null> =>
    impl?.viewHtml ? impl.viewHtml(id) : Promise.resolve(null),
  openView: (id: string, html: string, onEscape?: () => void, onStopped?: (why: string) => void): PluginFrame | null =>
    impl?.openView?.(id, html, onEscape, onStopped) ?? null,
};
