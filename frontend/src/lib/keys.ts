// The page's key map: which key does what in which state, apart from the DOM so it can be read
// (and tested) as one table. The help page lists the same table, so the two cannot drift.
import { shortcutView, takesTyping, VIEWS, VIEW_NAMES, type Mode, type ViewDef } from './views';

/** The parts of a key event the map reads. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
}

export interface WindowKeyState {
  mode: Mode;
  query: string;
  menuOpen: boolean;
  /** The key went to a text field (input, textarea, select, editable element). */
  inTextField: boolean;
  /** The key went to a button, which Space and Enter press. */
  onButton?: boolean;
  /** The tab bar's views in bar order (for Ctrl+1…9 and Ctrl+Tab). */
  tabs?: readonly Mode[];
}

export type WindowKeyAction =
  | { do: 'closeMenu' }
  | { do: 'switch'; mode: Mode }
  | { do: 'clearQuery' }
  | { do: 'hide' }
  /** To the search view with the box focused. */
  | { do: 'find' }
  /** Into the search box (switching to the search view first): the typed text is appended. */
  | { do: 'type'; text: string }
  /** Into the current view's own text field, wherever the focus is. */
  | { do: 'typeInView'; text: string }
  /** Select the search box's whole text. */
  | { do: 'selectQuery' }
  /** Open the highlighted result's menu. */
  | { do: 'rowMenu' }
  /** Taken, nothing to do (the tab shown already). */
  | { do: 'none' };

/** True while an input method composes: its keys are not commands. */
export const isComposing = (e: KeyPress) => e.isComposing === true || e.keyCode === 229;

const ctrlOf = (e: KeyPress) => e.ctrlKey || e.metaKey;

function escape(s: WindowKeyState): WindowKeyAction {
  if (s.menuOpen) return { do: 'closeMenu' };
  if (s.mode !== 'search') return { do: 'switch', mode: 'search' };
  if (s.query !== '') return { do: 'clearQuery' };
  return { do: 'hide' };
}

function nthTab(e: KeyPress, s: WindowKeyState): WindowKeyAction | null {
  if (!ctrlOf(e) || e.altKey || e.shiftKey || !/^[1-9]$/.test(e.key)) return null;
  const to = s.tabs?.[Number(e.key) - 1];
  if (!to) return { do: 'none' };
  return to === s.mode ? { do: 'none' } : { do: 'switch', mode: to };
}

function stepTab(e: KeyPress, s: WindowKeyState): WindowKeyAction | null {
  if (!ctrlOf(e) || e.altKey || e.key !== 'Tab') return null;
  const tabs = s.tabs ?? [];
  if (tabs.length === 0) return { do: 'none' };
  const at = tabs.indexOf(s.mode);
  const step = e.shiftKey ? -1 : 1;
  // From a view outside the bar (settings, help) the first or last tab is next.
  const next = at < 0 ? (e.shiftKey ? tabs.length - 1 : 0) : (at + step + tabs.length) % tabs.length;
  return tabs[next] === s.mode ? { do: 'none' } : { do: 'switch', mode: tabs[next] };
}

function viewShortcut(e: KeyPress, s: WindowKeyState): WindowKeyAction | null {
  // A view's shortcut opens it and, pressed there, goes back; the search view's focuses the box.
  const target = shortcutView(e);
  if (target === 'search') return { do: 'find' };
  if (target) return { do: 'switch', mode: s.mode === target ? 'search' : target };
  return null;
}

function rowMenu(e: KeyPress, s: WindowKeyState): WindowKeyAction | null {
  if (s.mode !== 'search' || s.menuOpen) return null;
  const k = e.key.toLowerCase();
  if ((e.shiftKey && e.key === 'F10') || e.key === 'ContextMenu' || (ctrlOf(e) && !e.shiftKey && !e.altKey && k === 'k'))
    return { do: 'rowMenu' };
  return null;
}

function selectQuery(e: KeyPress, s: WindowKeyState): WindowKeyAction | null {
  // Ctrl+A outside a text field selects the query, never the page.
  if (s.mode !== 'search' || s.menuOpen || s.inTextField) return null;
  return ctrlOf(e) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'a' ? { do: 'selectQuery' } : null;
}

function typed(e: KeyPress, s: WindowKeyState): WindowKeyAction | null {
  if (ctrlOf(e) || e.altKey || [...e.key].length !== 1 || s.inTextField) return null;
  // Space presses a focused button.
  if (e.key === ' ' && s.onButton) return null;
  // Every key of a burst is kept: the first opens the box, the next ones land in it even
  // before it has the focus.
  if (takesTyping(s.mode) && s.mode !== 'search') return { do: 'typeInView', text: e.key };
  return { do: 'type', text: e.key };
}

export interface KeyBinding {
  /** The keys as the help shows them: alternatives split by " / ", keys joined by "+". */
  keys: string;
  /** What they do (English); the page text `ui.key_<id>` translates it. */
  help: string;
  id: string;
  /** The window's action for a press, null when the press is not this binding's. Bindings
   *  without one are the focused element's own (the list, the tab bar, the browser's Tab). */
  act?: (e: KeyPress, s: WindowKeyState) => WindowKeyAction | null;
}

const VIEW_SHORTCUTS: KeyBinding[] = VIEW_NAMES.flatMap((v) => {
  const d = VIEWS[v] as ViewDef;
  return d.shortcut && d.shortcutHelp
    ? [{ keys: d.shortcut, help: d.shortcutHelp, id: 'view_' + v, act: viewShortcut }]
    : [];
});

/** Every key the page answers, in the help's order; the window handler runs the `act`s. */
export const KEY_BINDINGS: readonly KeyBinding[] = [
  { keys: 'Alt+Space', help: 'Toggle Tulvo', id: 'toggle' },
  { keys: 'Esc', help: 'Close / Back', id: 'esc', act: (e, s) => (e.key === 'Escape' ? escape(s) : null) },
  ...VIEW_SHORTCUTS,
  { keys: 'Ctrl+1…9', help: 'Open the tab with that number', id: 'nth_tab', act: nthTab },
  { keys: 'Ctrl+Tab / Ctrl+Shift+Tab', help: 'Next / previous tab', id: 'step_tab', act: stepTab },
  { keys: 'Tab / Shift+Tab', help: 'Search box, tabs, results, footer', id: 'focus' },
  { keys: '← / →', help: 'Move along the tab bar', id: 'tab_bar' },
  { keys: '↑ / ↓', help: 'Navigate results', id: 'navigate' },
  { keys: 'Home / End', help: 'First / last result', id: 'ends' },
  { keys: 'Enter', help: 'Launch / Copy / Act', id: 'enter' },
  { keys: 'Shift+F10 / Ctrl+K', help: 'Actions of the selected result', id: 'row_menu', act: rowMenu },
  { keys: 'Ctrl+A', help: 'Select the search text', id: 'select_all', act: selectQuery },
  { keys: 'F2', help: 'Edit the selected note or snippet', id: 'edit_note' },
  { keys: 'Ctrl+Enter', help: 'Save the note or snippet being edited', id: 'save_edit' },
  { keys: 'Delete', help: 'Delete the selected clipboard entry or snippet', id: 'delete' },
  { keys: 'Ctrl+C', help: 'Copy the selected clipboard entry', id: 'copy_clip' },
];

/** The key caps of a binding's keys: one list of caps per alternative. */
export function keyCaps(keys: string): string[][] {
  return keys.split(' / ').map((alt) => (alt.endsWith('+,') ? [...alt.slice(0, -2).split('+'), ','] : alt.split('+')));
}

/** What a key pressed anywhere in the window does; null leaves it to the focused element. */
export function windowKeyAction(e: KeyPress, s: WindowKeyState): WindowKeyAction | null {
  if (isComposing(e)) return null;
  for (const b of KEY_BINDINGS) {
    const a = b.act?.(e, s);
    if (a) return a;
  }
  return typed(e, s);
}

export type ListKeyAction = { do: 'select'; index: number } | { do: 'activate' } | { do: 'menu' };

/** The keys of a list with a highlighted row (`selected` of `length`); null for other keys. */
export function listKeyAction(e: KeyPress, selected: number, length: number): ListKeyAction | null {
  if (isComposing(e) || e.altKey || ctrlOf(e)) return null;
  const at = (i: number): ListKeyAction => ({ do: 'select', index: length <= 0 ? 0 : Math.max(0, Math.min(length - 1, i)) });
  switch (e.key) {
    case 'ArrowDown':
      return at(selected + 1);
    case 'ArrowUp':
      return at(selected - 1);
    case 'Home':
      return at(0);
    case 'End':
      return at(length - 1);
    case 'Enter':
      return length > 0 ? { do: 'activate' } : null;
    case 'ContextMenu':
      return length > 0 ? { do: 'menu' } : null;
    case 'F10':
      return e.shiftKey && length > 0 ? { do: 'menu' } : null;
  }
  return null;
}
