import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
vi.mock('../src/lib/activation', () => ({ launchItem: vi.fn(async () => undefined) }));
import { launchItem } from '../src/lib/activation';
import ResultList from '../src/components/ResultList.svelte';
import { ITEM_KINDS } from '../src/lib/kinds';
import { GROUP_KEYS, groupLabel } from '../src/lib/tables';
import { LANGS, textTable } from '../src/lib/i18n';
import { page } from '../src/lib/state.svelte';
import type { Item } from '../src/lib/types';

const item = (category: string, name: string, extra: Partial<Item> = {}): Item => ({
  name, desc: '', path: '', icon: '', category, ...extra,
});

afterEach(() => {
  cleanup();
  page.lang = 'en';
  page.results = [];
  page.query = '';
  page.selected = 0;
  page.filesIndexing = false;
});

describe('result list', () => {
  it('draws app, calc, app as two groups with the highlight keyed by returned index', () => {
    page.results = [item('app', 'Alpha'), item('calc', '4', { desc: '2+2', icon: 'calc' }), item('app', 'Beta')];
    page.selected = 1;
    const { container } = render(ResultList);
    const labels = [...container.querySelectorAll('.section-label')].map((e) => e.textContent);
    expect(labels).toEqual(['Applications', 'Calculator']);
    const order = [...container.querySelectorAll('[data-index]')].map((e) => e.getAttribute('data-index'));
    expect(order).toEqual(['0', '2', '1']);
    expect(container.querySelector('.sel')?.getAttribute('data-index')).toBe('1');
    expect(container.querySelector('.calc')?.textContent).toContain('Expression');
    expect(container.querySelector('.calc')?.textContent).toContain('Copy Answer');
  });

  it('draws a failure answer as a row, not as an answer to copy', () => {
    page.results = [item('calc', 'Unknown timezone', { desc: 'narnia', icon: '❌' })];
    const { container } = render(ResultList);
    expect(container.querySelector('.calc')).toBeNull();
    const row = container.querySelector('.row');
    expect(row?.textContent).toContain('Unknown timezone');
    expect(row?.textContent).toContain('narnia');
    expect(container.textContent).not.toContain('Copy Answer');
  });

  it.each([
    [{ name: 'Weather unavailable', desc: 'network unavailable', icon: '❌', category: 'weather_error' }, 'Weather'],
    [{ name: 'Failed to load GIFs', desc: 'timed out', icon: '❌', category: 'gif_error' }, 'GIFs'],
    [{ name: 'Exchange rates unavailable', desc: '5 USD → EUR: network unavailable', icon: '❌', category: 'currency_error' }, 'Currency'],
  ])('a tool failure has its own header and says it failed: %s', (failure, header) => {
    page.results = [{ path: '', ...failure } as Item];
    const { container } = render(ResultList);
    expect([...container.querySelectorAll('.section-label')].map((e) => e.textContent)).toEqual([header]);
    const row = container.querySelector('.row.failed');
    expect(row?.textContent).toContain(failure.name);
    expect(row?.textContent).toContain(failure.desc);
    expect(row?.querySelector('.hint')?.textContent).toBe('Failed');
    expect(container.textContent).not.toMatch(/Copy Answer|GIF_ERROR|Gif_error|Calculator/);
  });

  it('gives an item without an icon key its kind\'s glyph', () => {
    page.results = [item('file', 'notes.txt'), item('process', 'top', { icon: 'app' }), item('zeta', 'z')];
    const { container } = render(ResultList);
    expect([...container.querySelectorAll('.icon.glyph')].map((e) => e.textContent)).toEqual(['▫', '◆', '⚡']);
  });

  it('draws headers, hints and the welcome panel in the page language', () => {
    page.lang = 'de';
    page.results = [item('app', 'Firefox'), item('calc', '4', { desc: '2+2', icon: 'calc' })];
    const { container } = render(ResultList);
    expect([...container.querySelectorAll('.section-label')].map((e) => e.textContent)).toEqual(['Anwendungen', 'Rechner']);
    expect(container.querySelector('.row.sel .hint')?.textContent).toBe('Öffnen ↵');
    expect(container.querySelector('.calc')?.textContent).toContain('Ergebnis kopieren');
    page.results = [];
    flushSync();
    expect(container.querySelector('[data-testid=welcome]')?.textContent).toContain('Alle Befehle');
  });

  it('renders names with markup as text', () => {
    page.results = [item('app', '<img src=x onerror=alert(1)><b>bold</b>')];
    const { container } = render(ResultList);
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.name')?.textContent).toBe('<img src=x onerror=alert(1)><b>bold</b>');
  });

  it('shows the welcome panel for an empty query and the no-results text otherwise', () => {
    const { container } = render(ResultList);
    expect(container.querySelector('[data-testid=welcome]')?.textContent).toContain('All commands');
    expect(container.querySelectorAll('.hintrow')).toHaveLength(13);
    page.query = 'zzz';
    flushSync();
    expect(container.querySelector('[data-testid=no-results]')?.textContent).toContain('No results for "zzz"');
    // While the file index's first walk runs, an empty answer is not "no results".
    page.filesIndexing = true;
    flushSync();
    expect(container.querySelector('[data-testid=files-indexing]')?.textContent).toBe('Indexing...');
    expect(container.textContent).not.toContain('No results');
    page.filesIndexing = false;
    flushSync();
    expect(container.querySelector('[data-testid=no-results]')?.textContent).toContain('No results for "zzz"');
    // Beside other answers, a line under them says the files are still being indexed.
    page.results = [item('web', 'Search Google for "zzz"')];
    page.filesIndexing = true;
    flushSync();
    expect(container.querySelector('[data-testid=files-indexing]')?.textContent?.trim()).toBe('Files · Indexing...');
    page.filesIndexing = false;
    flushSync();
    expect(container.querySelector('[data-testid=files-indexing]')).toBeNull();
  });

  it('draws icons from iconData, colour swatches, emoji and glyphs', () => {
    page.results = [
      item('app', 'A', { iconData: 'iVBORw0KGgo=' }),
      item('color', 'C', { path: '#ff0000' }),
      item('emoji', 'E', { path: '🚀' }),
      item('file', 'F', { icon: 'folder' }),
    ];
    const { container } = render(ResultList);
    expect(container.querySelector('img.icon')?.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect((container.querySelector('.swatch') as HTMLElement).style.background).toBeTruthy();
    expect(container.querySelector('.emoji')?.textContent).toBe('🚀');
    expect(container.querySelector('.glyph')?.textContent).toBe('▪');
  });

  it('shows the GIF loading state and the GIF grid', () => {
    page.results = [item('gif_loading', 'cats')];
    const { container } = render(ResultList);
    expect(container.textContent).toContain('Loading GIFs...');
    page.results = [item('gif', 'g1', { desc: 'https://example.org/1.gif' }), item('gif', 'g2', { desc: 'x.gif' })];
    flushSync();
    expect(container.querySelectorAll('.gif')).toHaveLength(2);
    expect(container.querySelector('.gif.sel')?.textContent).toContain('Copy ↵');
  });
});

describe('readable answers', () => {
  it.each([
    // Answers copied like a sum but made by other tools: each under its own header, none a sum card.
    [{ name: 'bonjour', desc: 'en → fr', icon: 'translate', extra: 'en → fr' }, 'Translation'],
    [{ name: '21°C / 70°F — Paris', desc: 'Sunny', icon: 'web' }, 'Weather'],
    [{ name: '0f8fad5b-d9cb-469f-a165-70867728950e', desc: 'UUID v4 (click to copy)', icon: '🆔' }, 'Text & Encoding'],
    [{ name: 'plugin says hi', desc: 'My plugin', icon: '🧩' }, 'Answers'],
  ])('%j is its own group, drawn as a row', (answer, header) => {
    page.results = [{ path: '', category: 'calc', ...answer } as Item];
    const { container } = render(ResultList);
    expect([...container.querySelectorAll('.section-label')].map((e) => e.textContent)).toEqual([header]);
    expect(container.querySelector('.calc')).toBeNull();
    expect(container.textContent).not.toMatch(/Calculator|Copy Answer/);
  });

  it('names every kind in every language, never by its raw key', () => {
    for (const lang of LANGS) {
      const t = textTable(lang).search;
      for (const k of GROUP_KEYS) {
        expect(t['group_' + k], `${lang} ${k}`).toBeTruthy();
        expect(groupLabel(k, t)).not.toMatch(/_/);
      }
    }
    expect(GROUP_KEYS).toEqual(expect.arrayContaining(Object.keys(ITEM_KINDS)));
  });

  it('gives every row its whole text as a tooltip and lets the highlighted row wrap it', () => {
    const hash = 'a'.repeat(64);
    page.results = [item('calc', hash, { desc: 'SHA256 ("hello")', icon: '#️⃣' }), item('app', 'Other')];
    const { container } = render(ResultList);
    const row = container.querySelector('[data-index="0"]')!;
    expect(row.getAttribute('title')).toBe(hash + '\nSHA256 ("hello")');
    expect(row.classList.contains('sel')).toBe(true);
    expect(row.querySelector('.name')?.textContent).toBe(hash);
  });
});

describe('result list as a list box', () => {
  it('marks the rows as options of a list box and walks them with its own keys', async () => {
    page.results = [item('app', 'A'), item('calc', '4', { desc: '2+2', icon: 'calc' }), item('app', 'B')];
    const { container } = render(ResultList);
    const box = container.querySelector('[role=listbox]') as HTMLElement;
    expect(box.id).toBe('results');
    expect([...box.querySelectorAll('[role=option]')].map((o) => o.id)).toEqual(['result-0', 'result-2', 'result-1']);
    expect(box.getAttribute('aria-activedescendant')).toBe('result-0');
    await fireEvent.keyDown(box, { key: 'ArrowDown' });
    expect(page.selected).toBe(1);
    expect(box.querySelector('#result-1')?.getAttribute('aria-selected')).toBe('true');
    expect(box.getAttribute('aria-activedescendant')).toBe('result-1');
    await fireEvent.keyDown(box, { key: 'End' });
    expect(page.selected).toBe(2);
    await fireEvent.keyDown(box, { key: 'Enter' });
    expect(launchItem).toHaveBeenCalledWith(page.results[2]);
    // Each group is labelled by its header.
    const group = box.querySelector('[role=group]')!;
    expect(container.querySelector('#' + group.getAttribute('aria-labelledby'))?.textContent).toBe('Applications');
  });
});
