// Seam for the page-plugin host: the host module installs itself here; until then the search
// pipeline skips the plugin step and the tab bar shows no plugin tabs.
import type { Item } from './types';

/** A page plugin that has a view, as a tab of the tab bar. */
export interface PluginTab {
  id: string;
  name: string;
  icon: string;
}

export interface PluginHostImpl {
  /** Loads the page plugins; answers those that have a view, as tabs. */
  load(): Promise<PluginTab[]>;
  /** The plugins' answer to a query; empty when none answers. */
  search(query: string): Promise<Item[]>;
  setToast?(fn: (text: string, ms?: number) => void): void;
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
};
