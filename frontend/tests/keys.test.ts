import { describe, expect, it } from 'vitest';
import { listKeyAction, windowKeyAction, type KeyPress, type WindowKeyState } from '../src/lib/keys';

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
    ['a letter in a view with its own box goes to that box', key('n'), at({ mode: 'emoji' }), { do: 'typeInView', text: 'n' }],
    ['a letter in that box stays there', key('n'), at({ mode: 'emoji', inTextField: true }), null],
    ['a letter in a text field stays there', key('n'), at({ mode: 'settings', inTextField: true }), null],
    ['named keys are not typed', key('ArrowDown'), at({ mode: 'notes' }), null],
    ['Alt+letter is not typed', key('n', { altKey: true }), at({ mode: 'notes' }), null],
    ['keys of a composing input method are ignored', key('Escape', { isComposing: true }), at({ query: 'x' }), null],
    ['Shift+F10 opens the row menu', key('F10', { shiftKey: true }), at({ inTextField: true }), { do: 'rowMenu' }],
    ['the Menu key opens the row menu', key('ContextMenu'), at({ inTextField: true }), { do: 'rowMenu' }],
    ['Ctrl+K opens the row menu', key('k', { ctrlKey: true }), at({ inTextField: true }), { do: 'rowMenu' }],
    ['no second menu over an open one', key('ContextMenu'), at({ menuOpen: true }), null],
    ['F10 alone is no menu', key('F10'), at(), null],
    ['Ctrl+A off the box selects the query', key('a', { ctrlKey: true }), at(), { do: 'selectQuery' }],
    ['Ctrl+A in the box is the box\'s own', key('a', { ctrlKey: true }), at({ inTextField: true }), null],
    ['Ctrl+A in a view field is the field\'s own', key('a', { ctrlKey: true }), at({ mode: 'notes', inTextField: true }), null],
    ['key code 229 counts as composing', key('a', { keyCode: 229 }), at({ mode: 'notes' }), null],
    // Keys typed while the box is not focused (a tab, the list) still go into it, each once.
    ['a letter off the box in the search view goes into the box', key('e'), at({ query: 'r' }), { do: 'type', text: 'e' }],
    ['Space on a focused button presses it', key(' '), at({ onButton: true }), null],
    ['Space off any button is typed', key(' '), at({ mode: 'notes' }), { do: 'type', text: ' ' }],
    // The tab bar's order is what Ctrl+digits and Ctrl+Tab walk.
    ['Ctrl+2 opens the second tab', key('2', { ctrlKey: true }), at({ tabs: ['search', 'notes', 'timers'] }), { do: 'switch', mode: 'notes' }],
    ['Ctrl+9 past the last tab does nothing', key('9', { ctrlKey: true }), at({ tabs: ['search', 'notes'] }), { do: 'none' }],
    ['Ctrl+1 on the first tab stays', key('1', { ctrlKey: true }), at({ tabs: ['search', 'notes'] }), { do: 'none' }],
    ['Ctrl+Shift+2 is no tab', key('2', { ctrlKey: true, shiftKey: true }), at({ tabs: ['search', 'notes'] }), null],
    ['Ctrl+Tab steps to the next tab', key('Tab', { ctrlKey: true }), at({ mode: 'notes', tabs: ['search', 'notes', 'vault'] }), { do: 'switch', mode: 'vault' }],
    ['Ctrl+Tab wraps at the end', key('Tab', { ctrlKey: true }), at({ mode: 'vault', tabs: ['search', 'notes', 'vault'] }), { do: 'switch', mode: 'search' }],
    ['Ctrl+Shift+Tab steps back and wraps', key('Tab', { ctrlKey: true, shiftKey: true }), at({ tabs: ['search', 'notes', 'vault'] }), { do: 'switch', mode: 'vault' }],
    ['Ctrl+Tab from a view off the bar opens the first tab', key('Tab', { ctrlKey: true }), at({ mode: 'help', tabs: ['emoji', 'search'] }), { do: 'switch', mode: 'emoji' }],
    ['plain Tab is the browser\'s', key('Tab'), at({ tabs: ['search', 'notes'] }), null],
  ] as const)('%s', (_name, press, state, want) => {
    expect(windowKeyAction(press, state)).toEqual(want);
  });
});

describe('list keys', () => {
  it.each([
    ['ArrowDown', {}, 0, 3, { do: 'select', index: 1 }],
    ['ArrowDown', {}, 2, 3, { do: 'select', index: 2 }],
    ['ArrowUp', {}, 0, 3, { do: 'select', index: 0 }],
    ['Home', {}, 2, 3, { do: 'select', index: 0 }],
    ['End', {}, 0, 3, { do: 'select', index: 2 }],
    ['Enter', {}, 1, 3, { do: 'activate' }],
    ['Enter', {}, 0, 0, null],
    ['F10', { shiftKey: true }, 0, 3, { do: 'menu' }],
    ['F10', {}, 0, 3, null],
    ['ArrowDown', { ctrlKey: true }, 0, 3, null],
    ['a', {}, 0, 3, null],
  ] as const)('%s %j at %i of %i', (k, mods, sel, len, want) => {
    expect(listKeyAction(key(k, mods), sel, len)).toEqual(want);
  });
});
