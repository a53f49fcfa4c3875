import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import ResultList from '../src/components/ResultList.svelte';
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
    page.results = [item('app', 'Alpha'), item('calc', '4', { desc: '2+2' }), item('app', 'Beta')];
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
    page.results = [item('app', 'Firefox'), item('calc', '4', { desc: '2+2' })];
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
