// The window's key map: which key does what in which state, apart from the DOM so it can be
// read (and tested) as one table.
import { shortcutView, takesTyping, type Mode } from './views';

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
  /** The key went to a text field (input, textarea, editable element). */
  inTextField: boolean;
}

export type WindowKeyAction =
  | { do: 'closeMenu' }
  | { do: 'switch'; mode: Mode }
  | { do: 'clearQuery' }
  | { do: 'hide' }
  /** To the search view with the box focused. */
  | { do: 'find' }
  /** To the search view with the typed character as the query. */
  | { do: 'type'; text: string }
  /** Select the search box's whole text. */
  | { do: 'selectQuery' }
  /** Open the highlighted result's menu. */
  | { do: 'rowMenu' };

/** True while an input method composes: its keys are not commands. */
export const isComposing = (e: KeyPress) => e.isComposing === true || e.keyCode === 229;

/** What a key pressed anywhere in the window does; null leaves it to the focused element. */
export function windowKeyAction(e: KeyPress, s: WindowKeyState): WindowKeyAction | null {
  if (isComposing(e)) return null;
  const ctrl = e.ctrlKey || e.metaKey;
  if (e.key === 'Escape') {
    if (s.menuOpen) return { do: 'closeMenu' };
    if (s.mode !== 'search') return { do: 'switch', mode: 'search' };
    if (s.query !== '') return { do: 'clearQuery' };
    return { do: 'hide' };
  }
  // A view's shortcut opens it and, pressed there, goes back; the search view's focuses the box.
  const target = shortcutView(e);
  if (target === 'search') return { do: 'find' };
  if (target) return { do: 'switch', mode: s.mode === target ? 'search' : target };
  if (s.mode === 'search' && !s.menuOpen) {
    if ((e.shiftKey && e.key === 'F10') || e.key === 'ContextMenu' || (ctrl && !e.shiftKey && (e.key === 'k' || e.key === 'K')))
      return { do: 'rowMenu' };
    // Ctrl+A outside a text field selects the query, never the page.
    if (ctrl && !e.shiftKey && !e.altKey && (e.key === 'a' || e.key === 'A') && !s.inTextField) return { do: 'selectQuery' };
  }
  // A printable character typed in a view without its own box starts a search with it.
  if (!ctrl && !e.altKey && [...e.key].length === 1 && !takesTyping(s.mode) && !s.inTextField)
    return { do: 'type', text: e.key };
  return null;
}
