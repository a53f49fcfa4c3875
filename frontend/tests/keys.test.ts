import { describe, expect, it } from 'vitest';
import { windowKeyAction, type KeyPress, type WindowKeyState } from '../src/lib/keys';

const key = (k: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods,
});
const at = (s: Partial<WindowKeyState> = {}): WindowKeyState => ({
  mode: 'search', query: '', menuOpen: false, inTextField: false, ...s,
});

describe('window key map', () => {
  it.each([
    // Escape steps back one level at a time: menu, view, query, then hides.
    ['Escape closes an open menu first', key('Escape'), at({ menuOpen: true, mode: 'notes' }), { do: 'closeMenu' }],
    ['Escape leaves a view', key('Escape'), at({ mode: 'timers', query: 'x' }), { do: 'switch', mode: 'search' }],
    ['Escape clears the query', key('Escape'), at({ query: 'calc' }), { do: 'clearQuery' }],
    ['Escape on an empty search hides', key('Escape'), at(), { do: 'hide' }],
    ['Ctrl+, opens settings', key(',', { ctrlKey: true }), at(), { do: 'switch', mode: 'settings' }],
    ['Ctrl+, in settings goes back', key(',', { ctrlKey: true }), at({ mode: 'settings' }), { do: 'switch', mode: 'search' }],
    ['Ctrl+Alt+, is not settings', key(',', { ctrlKey: true, altKey: true }), at(), null],
    ['Ctrl+Shift+V opens the clipboard', key('V', { ctrlKey: true, shiftKey: true }), at(), { do: 'switch', mode: 'clipboard' }],
    ['Cmd+Shift+v toggles it back', key('v', { metaKey: true, shiftKey: true }), at({ mode: 'clipboard' }), { do: 'switch', mode: 'search' }],
    ['Ctrl+F finds from any view', key('f', { ctrlKey: true }), at({ mode: 'vault' }), { do: 'find' }],
    ['Ctrl+Shift+F is not find', key('F', { ctrlKey: true, shiftKey: true }), at(), null],
    ['a letter in a view without a box starts a search', key('n'), at({ mode: 'notes' }), { do: 'type', text: 'n' }],
    ['one emoji counts as one character', key('😀'), at({ mode: 'timers' }), { do: 'type', text: '😀' }],
    ['a letter in a view with its own box stays there', key('n'), at({ mode: 'emoji' }), null],
    ['a letter in a text field stays there', key('n'), at({ mode: 'settings', inTextField: true }), null],
    ['named keys are not typed', key('ArrowDown'), at({ mode: 'notes' }), null],
    ['Alt+letter is not typed', key('n', { altKey: true }), at({ mode: 'notes' }), null],
    ['keys of a composing input method are ignored', key('Escape', { isComposing: true }), at({ query: 'x' }), null],
    ['key code 229 counts as composing', key('a', { keyCode: 229 }), at({ mode: 'notes' }), null],
  ] as const)('%s', (_name, press, state, want) => {
    expect(windowKeyAction(press, state)).toEqual(want);
  });
});
