// The page's views: one row per view, read by the shell (which view to show), the search bar
// (its title), the key map and the help page (its shortcut), the tab bar and the start address.
// The components themselves are mapped in App.svelte, typed by this table's names so a view
// without a component (or a component without a row) does not compile; they stay out of this
// module because the views import it.
import type { TextTable } from './i18n';

export interface ViewDef {
  /** Key of the view's title in the search bar, "section.key" of the page texts; the search
   *  view shows the box instead. */
  title?: string;
  /** Key combination that switches to the view and back ("Ctrl+Shift+V"). */
  shortcut?: string;
  /** What the help page says the shortcut does (English; the help translates it). */
  shortcutHelp?: string;
  /** One of the arrangeable tabs, in this order. */
  tab?: boolean;
  /** The view takes typed characters itself (a typed letter stays there). */
  typing?: boolean;
  /** An "action" item whose path is the view's name opens it. */
  fromAction?: boolean;
}

export const VIEWS = {
  search: { shortcut: 'Ctrl+F', shortcutHelp: 'Search', tab: true, typing: true },
  clipboard: {
    title: 'ui.title_clipboard', shortcut: 'Ctrl+Shift+V', shortcutHelp: 'Clipboard history',
    tab: true, typing: true, fromAction: true,
  },
  ai: { title: 'ui.title_ai', tab: true, typing: true },
  notes: { title: 'ui.notes', tab: true, fromAction: true },
  timers: { title: 'ui.title_timers', tab: true, fromAction: true },
  reminders: { title: 'ui.title_reminders', tab: true, fromAction: true },
  recent: { title: 'ui.title_recent', tab: true, fromAction: true },
  emoji: { title: 'ui.title_emoji', tab: true, typing: true, fromAction: true },
  unicode: { title: 'ui.title_unicode', tab: true, typing: true, fromAction: true },
  brightness: { title: 'ui.title_brightness', tab: true, fromAction: true },
  settings: { title: 'settings.title', shortcut: 'Ctrl+,', shortcutHelp: 'Settings', fromAction: true },
  help: { title: 'ui.title_help', fromAction: true },
  about: { title: 'ui.title_about', fromAction: true },
  vault: { title: 'ui.title_vault', typing: true, fromAction: true },
  speedtest: { title: 'ui.title_speedtest', fromAction: true },
  snippets: { title: 'ui.title_snippets', typing: true, fromAction: true },
} as const satisfies Record<string, ViewDef>;

export type ViewName = keyof typeof VIEWS;
/** The current view: a built-in one, or "plugin:" and a page plugin's id. */
export type Mode = ViewName | `plugin:${string}`;

export const VIEW_NAMES = Object.keys(VIEWS) as ViewName[];

export function isViewName(id: unknown): id is ViewName {
  return typeof id === 'string' && Object.hasOwn(VIEWS, id);
}

function view(mode: Mode): ViewDef | undefined {
  return isViewName(mode) ? VIEWS[mode] : undefined;
}

/** The search bar's title of a built-in view; undefined for search and plugin views. */
export function viewTitle(mode: Mode, t: TextTable): string | undefined {
  const key = view(mode)?.title;
  if (!key) return undefined;
  const [section, name] = key.split('.') as [keyof TextTable, string];
  return t[section]?.[name] ?? name;
}

export function takesTyping(mode: Mode): boolean {
  return view(mode)?.typing === true;
}

/** Whether an "action" item's path names a view to open. */
export function isActionView(path: string): path is ViewName {
  return isViewName(path) && (VIEWS[path] as ViewDef).fromAction === true;
}

/** The built-in tabs in default order. */
export const TAB_IDS = VIEW_NAMES.filter((v) => (VIEWS[v] as ViewDef).tab === true);

export interface KeyCombo {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Whether the key press is the shortcut ("Ctrl+Shift+V"): Ctrl (or Cmd) and Shift as written,
 *  no Alt, the key in either case. */
export function matchesShortcut(e: KeyCombo, shortcut: string): boolean {
  const parts = shortcut.split('+');
  const key = parts.pop() ?? '';
  const wantCtrl = parts.includes('Ctrl');
  const wantShift = parts.includes('Shift');
  if ((e.ctrlKey || e.metaKey) !== wantCtrl || e.altKey) return false;
  // A punctuation key is written as typed, so Shift is only checked for letters.
  if (/^[a-z]$/i.test(key) && e.shiftKey !== wantShift) return false;
  return e.key.toLowerCase() === key.toLowerCase();
}

/** The view whose shortcut the key press is, if any. */
export function shortcutView(e: KeyCombo): ViewName | undefined {
  return VIEW_NAMES.find((v) => {
    const s = (VIEWS[v] as ViewDef).shortcut;
    return s !== undefined && matchesShortcut(e, s);
  });
}
