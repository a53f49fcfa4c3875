import { describe, expect, it } from 'vitest';
import { HELP_GROUPS } from '../src/lib/helprows';
import { KEY_BINDINGS, keyCaps, windowKeyAction } from '../src/lib/keys';
import { TABLES } from '../src/lib/i18n';
import { isActionView, matchesShortcut, VIEW_NAMES, viewTitle, type Mode } from '../src/lib/views';

const NAMES: Record<string, string> = { Esc: 'Escape', '↑': 'ArrowUp', '↓': 'ArrowDown' };
const press = (combo: string) => {
  const parts = combo.split('+');
  const last = parts.pop() ?? '';
  const key = NAMES[last] ?? last;
  return {
    key: parts.includes('Shift') && /^[a-z]$/.test(key) ? key.toUpperCase() : key,
    ctrlKey: parts.includes('Ctrl'), metaKey: false, altKey: false, shiftKey: parts.includes('Shift'),
  };
};
const at = (mode: Mode) => ({ mode, query: '', menuOpen: false, inTextField: false });

describe('view registry', () => {
  it('every key row of the help that names a window key is one the key map acts on', () => {
    const rows = HELP_GROUPS.find((g) => g.keys)!.rows;
    expect(rows.map(([k]) => k)).toEqual(KEY_BINDINGS.map((b) => b.keys));
    const tabs = ['search', 'notes', 'timers'] as Mode[];
    for (const b of KEY_BINDINGS.filter((k) => k.act)) {
      for (const caps of keyCaps(b.keys)) {
        const combo = caps.join('+').replace('1…9', '2');
        const there = windowKeyAction(press(combo), { ...at('search'), tabs, query: 'x' });
        expect(there, combo).not.toBeNull();
      }
    }
    // A view's shortcut pressed in its view goes back.
    for (const combo of ['Ctrl+,', 'Ctrl+Shift+V']) {
      const there = windowKeyAction(press(combo), at('search'));
      expect(there?.do, combo).toBe('switch');
      if (there?.do === 'switch') expect(windowKeyAction(press(combo), at(there.mode))).toEqual({ do: 'switch', mode: 'search' });
    }
  });

  it.each([
    ['Ctrl+Shift+V', { key: 'v', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl+Shift+V', { key: 'V', ctrlKey: true, shiftKey: false }, false],
    ['Ctrl+F', { key: 'F', ctrlKey: true, shiftKey: true }, false],
    ['Ctrl+,', { key: ',', ctrlKey: true, altKey: true }, false],
    ['Ctrl+,', { key: ',', metaKey: true }, true],
  ])('%s matches %j: %s', (combo, e, want) => {
    expect(matchesShortcut({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...e }, combo)).toBe(want);
  });

  it('action items open only the views that allow it', () => {
    expect(VIEW_NAMES.filter(isActionView).sort()).toEqual(
      ['about', 'brightness', 'clipboard', 'emoji', 'help', 'notes', 'recent', 'reminders', 'settings',
        'snippets', 'speedtest', 'timers', 'unicode', 'vault'],
    );
    expect(isActionView('snip_add:a|b')).toBe(false);
    expect(isActionView('toString')).toBe(false);
  });

  it('every view but the search has a title in every language', () => {
    for (const t of Object.values(TABLES))
      for (const v of VIEW_NAMES.filter((n) => n !== 'search')) {
        const title = viewTitle(v, t);
        expect(title, v).toBeTruthy();
        expect(title, v).not.toContain('title_');
      }
    expect(viewTitle('notes', TABLES.en)).toBe('Notes');
    expect(viewTitle('settings', TABLES.ru)).toBe('Настройки');
    expect(viewTitle('search', TABLES.en)).toBeUndefined();
    expect(viewTitle('plugin:x', TABLES.en)).toBeUndefined();
  });
});
