import { TABLES } from '../src/lib/i18n';
import { describe, expect, it } from 'vitest';
import {
  actionHint, isFailureRow, chipName, clampMenu, clipGlyph, filterHiddenItems, groupLabel, groupResults, isGifLike,
  pickPlaceholder, placeholderPool, PLACEHOLDERS, recentGlyph, reorderTabs, rowGlyph, searchDelay, visibleTabs, withVaultItem,
} from '../src/lib/tables';
import type { Item } from '../src/lib/types';

const item = (category: string, name = category): Item => ({ name, desc: '', path: '', icon: '', category });

describe('grouping', () => {
  it('groups by first occurrence and keeps the returned index', () => {
    const groups = groupResults([item('app', 'a1'), { ...item('calc', 'c'), icon: 'calc' }, item('app', 'a2'), item('zeta', 'z')]);
    expect(groups.map((g) => g.label)).toEqual(['Applications', 'Calculator', 'Zeta']);
    expect(groups[0].entries.map((e) => [e.item.name, e.index])).toEqual([['a1', 0], ['a2', 2]]);
    expect(groups[1].entries[0].index).toBe(1);
  });
  it('survives items with missing fields', () => {
    const groups = groupResults([{} as Item, { name: 'x' } as Item]);
    expect(groups).toHaveLength(1);
    expect(groups[0].entries.map((e) => e.index)).toEqual([0, 1]);
  });
});

describe('row tables', () => {
  it.each([
    ['history', 'RECENT'], ['note_create', 'Notes'], ['gif', 'GIFs'], ['window', 'Window Management'],
    ['reminder', 'Reminders'], ['screenshot_full', 'Screenshot'], ['plugin_missing', 'Plugins'], ['my_tool', 'My tool'],
    ['constructor', 'Constructor'], ['', ''],
  ])('group label of %s is %s', (cat, label) => expect(groupLabel(cat)).toBe(label));

  it.each([
    ['app', '◆'], ['code', '⟨⟩'], ['timer', '◔'], ['history', '◔'], ['unknown', '⚡'], ['toString', '⚡'],
    // A plugin's emoji is shown as written; text that is not a key still gets the default.
    ['🔧', '🔧'], ['🐍', '🐍'], ['🇩🇪', '🇩🇪'], ['👩‍💻', '👩‍💻'], ['1️⃣', '1️⃣'], ['x🔧', '⚡'], ['→', '⚡'],
    ['🔧'.repeat(9), '⚡'],
  ])('glyph of %s is %s', (icon, glyph) => expect(rowGlyph(icon)).toBe(glyph));

  it.each([
    ['app', 'Open ↵'], ['define', 'Copy ↵'], ['process', 'Kill ↵'], ['note_create', 'Save ↵'],
    ['screenshot_snip', 'Capture ↵'], ['weather_loading', '... ↵'], ['hint', 'Enter ↵'],
  ])('hint of %s is %s', (cat, hint) => expect(actionHint(cat)).toBe(hint));

  it('translates labels and hints it knows and keeps the rest', () => {
    const de = TABLES.de.search;
    expect(groupLabel('history', de)).toBe('ZULETZT');
    expect(groupLabel('currency_error', de)).toBe('Währung');
    expect(groupLabel('reminder', de)).toBe('Erinnerungen');
    expect(actionHint('process', de)).toBe('Beenden ↵');
    expect(actionHint('weather_loading', de)).toBe('... ↵');
  });

  it.each([
    [{ icon: '❌', category: 'calc' }, true], [{ icon: 'web', category: 'gif_error' }, true],
    [{ icon: 'web', category: 'calc' }, false], [{ icon: '', category: 'error_log' }, false],
  ])('failure row %j → %s', (item, failed) => expect(isFailureRow(item)).toBe(failed));

  it.each([
    ['image', '🖼️'], ['music', '🎵'], ['text', '📄'], ['whatever', '📄'],
  ])('clipboard glyph of %s', (cat, g) => expect(clipGlyph(cat)).toBe(g));

  it.each([['folder', '📁'], ['archive', '📦'], ['pdf', '📄']])('recent glyph of %s', (icon, g) =>
    expect(recentGlyph(icon)).toBe(g),
  );
});

describe('placeholders and hidden tabs', () => {
  it('has the 35 samples', () => expect(PLACEHOLDERS).toHaveLength(35));
  it('drops timer, note and emoji samples for hidden tabs', () => {
    const pool = placeholderPool(['timers', 'notes', 'emoji']);
    expect(pool.some((p) => /^(timer|note|:)/i.test(p))).toBe(false);
    expect(pool).toHaveLength(35 - 3 - 1 - 2);
    expect(placeholderPool([])).toHaveLength(35);
  });
  it('picks from the pool, or "Search..." when it is empty', () => {
    expect(pickPlaceholder(['notes'], () => 0.999)).toBe(placeholderPool(['notes']).at(-1));
    expect(pickPlaceholder(null, () => 0)).toBe(PLACEHOLDERS[0]);
  });
  it('removes the categories of hidden tabs from results', () => {
    const items = ['note', 'note_create', 'emoji', 'timer', 'reminder', 'brightness', 'app'].map((c) => item(c));
    expect(filterHiddenItems(items, ['notes', 'emoji']).map((i) => i.category)).toEqual([
      'timer', 'reminder', 'brightness', 'app',
    ]);
    expect(filterHiddenItems(items, ['timers', 'reminders', 'brightness']).map((i) => i.category)).toEqual([
      'note', 'note_create', 'emoji', 'app',
    ]);
    expect(filterHiddenItems(items, [])).toBe(items);
  });
});

describe('notice rows', () => {
  it('sit under their tool\'s header and offer no Enter hint', () => {
    const groups = groupResults([item('sysinfo'), item('notice')]);
    expect(groups.map((g) => [g.label, g.entries.length])).toEqual([['System Info', 2]]);
    expect(actionHint('notice')).toBe('');
  });
});

describe('search delay', () => {
  it.each([
    ['', 0], ['calc', 0], ['ab', 0], ['a ', 0], ['2+2', 0],
    // local answers go at once, phrases or not
    ['a b', 0], ['timer 5m', 0], ['15% of 80', 0], ['a\tb', 0], ['remind me in 10 minutes to stand up', 0],
    // web services wait for the typing to pause
    ['weather paris', 300], ['tr hello', 300], ['define word', 300], ['ask why', 300],
    ['GET https://x.org', 300], ['100 usd to eur', 300], ['hello to french', 300], ['gif cats', 300],
    ['5 BTC in usd', 300], ['de i love zelda', 300], ['bonjour in english', 300],
    // unit conversions and local phrases that end like a translation
    ['10 kg to lb', 0], ['100 mph to kph', 0], ['5 gal in qts', 0], ['37.5 c to f', 0],
    ['in 5m to leave', 0], ['remind me to call', 0], ['10 usd to parsecs', 0],
  ])('%j waits %i ms', (q, ms) => expect(searchDelay(q)).toBe(ms));
});

describe('tab bar', () => {
  it('puts the saved order first, skips unknown ids and hidden tabs', () => {
    expect(visibleTabs(['emoji', 'search'], [])).toEqual([
      'emoji', 'search', 'clipboard', 'ai', 'notes', 'timers', 'reminders', 'recent', 'unicode', 'brightness',
    ]);
    expect(visibleTabs(['bogus', 'notes', 'notes'], ['ai', 'colorpicker'])).toEqual([
      'notes', 'search', 'clipboard', 'timers', 'reminders', 'recent', 'emoji', 'unicode', 'brightness',
    ]);
  });
  it('moves the dragged tab to the target and keeps hidden ones at the end', () => {
    const vis = ['search', 'clipboard', 'notes', 'timers'];
    expect(reorderTabs(vis, ['ai'], 'timers', 'search')).toEqual(['timers', 'search', 'clipboard', 'notes', 'ai']);
    expect(reorderTabs(vis, [], 'search', 'notes')).toEqual(['clipboard', 'notes', 'search', 'timers']);
    expect(reorderTabs(vis, [], 'notes', 'notes')).toBeNull();
    expect(reorderTabs(vis, [], 'notes', 'elsewhere')).toBeNull();
  });
});

describe('small rules', () => {
  it.each([
    ['short', 'short'], ['a'.repeat(18), 'a'.repeat(18)], ['a'.repeat(19), 'a'.repeat(17) + '…'],
  ])('chip name of %s', (n, out) => expect(chipName(n)).toBe(out));

  it.each([
    ['https://x.org/cat.GIF?size=small', true], [' https://x.org/a.webp ', true], ['https://tenor.com/view/x', true],
    ['https://media.giphy.com/abc', true], ['a gif of cats', false], ['file.gifx', false],
  ])('gif-like %s', (t, yes) => expect(isGifLike(t)).toBe(yes));

  it('keeps the menu inside the window', () => {
    expect(clampMenu(700, 500, 750, 520)).toEqual({ x: 550, y: 370 });
    expect(clampMenu(10, 20, 750, 520)).toEqual({ x: 10, y: 20 });
  });
});

describe('vault keywords', () => {
  const other = { name: 'Vaulty', desc: '', path: '/a', icon: 'app', category: 'app' };
  it.each([
    ['vault', 'vault'], ['  Passwords ', 'vault'], ['vaults', ''], ['pass', ''], ['Snippets', 'snippets'],
    ['snippet', 'snippets'], ['snip', ''],
  ])('%s offers the view %j', (q, view) => {
    const out = withVaultItem(q, [other]);
    expect(out[0].category === 'action' ? out[0].path : '').toBe(view);
    expect(out.at(-1)).toBe(other);
  });
  it('is not offered twice', () => {
    const v = { name: 'Vault', desc: '', path: 'vault', icon: '', category: 'action' };
    expect(withVaultItem('vault', [v])).toEqual([v]);
  });
});
