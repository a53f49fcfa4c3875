import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';

vi.mock('../src/lib/bridge', () => ({
  ShowInExplorer: vi.fn(async () => null),
  AddQuickAction: vi.fn(async () => null),
  RemoveQuickAction: vi.fn(async () => null),
  BlacklistResult: vi.fn(async () => null),
  PasteClipboardEntry: vi.fn(async () => null),
  Launch: vi.fn(async () => null),
  AddSearchHistory: vi.fn(async () => null),
  Hide: vi.fn(async () => null),
  LockVault: vi.fn(async () => null),
}));

import * as api from '../src/lib/bridge';
import { page } from '../src/lib/state.svelte';
import ResultMenu from '../src/components/ResultMenu.svelte';

const item = (category: string, path: string) => ({ name: 'x', desc: '', path, icon: '', category });
const labels = (c: HTMLElement) => [...c.querySelectorAll('.entry')].map((e) => e.textContent ?? '');

beforeEach(() => {
  vi.clearAllMocks();
  page.mode = 'search';
  page.menu = null;
});
afterEach(cleanup);

describe('result menu', () => {
  it.each([
    ['file', '/home/ann/report.pdf', '📂 Show in folder'],
    ['app', '/usr/share/applications/gimp.desktop', '📂 Show in folder'],
    ['file', 'C:\\Users\\ann\\report.pdf', '📂 Show in Explorer'],
    ['web', 'https://example.com/a', null],
    ['calc', '/', null],
  ])('%s %s offers %s', async (cat, path, want) => {
    const { container: c } = render(ResultMenu);
    page.openMenu({ x: 0, y: 0, kind: 'search', item: item(cat, path) });
    await vi.waitFor(() => expect(labels(c).length).toBeGreaterThan(0));
    const shown = labels(c).filter((l) => l.startsWith('📂 Show'));
    expect(shown).toEqual(want ? [want] : []);
    if (want) {
      await fireEvent.click([...c.querySelectorAll('.entry')].find((e) => e.textContent === want)!);
      expect(api.ShowInExplorer).toHaveBeenCalledWith(path);
    }
  });

  it('a keyboard-opened menu takes the focus, walks with the arrows and hands it back on close', async () => {
    const focusSearch = vi.fn();
    page.focusSearch = focusSearch;
    const { container: c } = render(ResultMenu);
    page.openMenu({ x: 0, y: 0, kind: 'search', item: item('file', '/home/ann/a.txt'), keyboard: true });
    await vi.waitFor(() => expect(document.activeElement?.textContent).toBe('🚀 Open'));
    await fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('📋 Copy Name');
    await fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    await fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect(document.activeElement).toBe([...c.querySelectorAll('.entry')].at(-1));
    page.closeMenu();
    await vi.waitFor(() => expect(focusSearch).toHaveBeenCalled());
  });
});
