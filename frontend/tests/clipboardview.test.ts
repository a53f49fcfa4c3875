import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';
import type { ClipboardEntry } from '../src/lib/types';

let history: ClipboardEntry[] = [];
vi.mock('../src/lib/bridge', () => ({
  GetClipboardHistory: vi.fn(async () => history.slice()),
  DeleteClipboardEntry: vi.fn(async (id: string) => {
    history = history.filter((e) => e.id !== id);
  }),
  PasteClipboardEntry: vi.fn(async () => null),
  PasteClipboardImage: vi.fn(async () => null),
  ClearClipboardHistory: vi.fn(async () => null),
  LockVault: vi.fn(async () => null),
  // A stand-in for the index: substring matches, best (here: newest) first.
  SearchClipboard: vi.fn(async (q: string, cat: string) =>
    history.filter((e) => e.content.includes(q) && (cat === 'all' || e.category === cat)),
  ),
  FilterClipByCategory: vi.fn(async (cat: string) => history.filter((e) => e.category === cat)),
  GetClipCategories: vi.fn(async () => {
    const out: Record<string, number> = {};
    for (const e of history) out[e.category] = (out[e.category] ?? 0) + 1;
    return out;
  }),
  PinClipboardEntry: vi.fn(async (text: string) => {
    if (!quick.some((q) => q.path === text)) quick.push({ name: text, icon: '📌', category: 'clip_pin', path: text, iconData: '' });
  }),
  RemoveQuickAction: vi.fn(async (path: string) => {
    quick = quick.filter((q) => q.path !== path);
  }),
  GetQuickActions: vi.fn(async () => quick.slice()),
}));
let quick: { name: string; icon: string; category: string; path: string; iconData: string }[] = [];

import * as api from '../src/lib/bridge';
import ClipboardView from '../src/views/ClipboardView.svelte';
import { page } from '../src/lib/state.svelte';

const entry = (n: number, over: Partial<ClipboardEntry> = {}): ClipboardEntry => ({
  id: 'clip_' + n, type: 'text', category: 'text', content: 'content ' + n, preview: 'preview ' + n,
  timestamp: 1700000000, ...over,
});

async function mount() {
  const r = render(ClipboardView);
  await vi.waitFor(() => expect(r.container.querySelectorAll('.row').length).toBe(history.length));
  return r;
}
const selected = (c: HTMLElement) => c.querySelector('.row.sel')?.getAttribute('data-index');

beforeEach(() => {
  vi.clearAllMocks();
  history = [entry(1), entry(2), entry(3)];
  quick = [];
  page.quickActions = [];
  page.selected = 0;
});
afterEach(cleanup);

describe('clipboard view', () => {
  it('moves with the keys, clamped, and copies with Enter', async () => {
    const { container } = await mount();
    const area = container.querySelector('.clip')!;
    await fireEvent.keyDown(area, { key: 'ArrowUp' });
    expect(selected(container)).toBe('0');
    await fireEvent.keyDown(area, { key: 'Tab' });
    await fireEvent.keyDown(area, { key: 'ArrowDown' });
    await fireEvent.keyDown(area, { key: 'ArrowDown' });
    expect(selected(container)).toBe('2');
    await fireEvent.keyDown(area, { key: 'Enter' });
    expect(api.PasteClipboardEntry).toHaveBeenCalledWith('content 3');
  });

  it('keeps the highlight on the first row after deleting it, and on the new last row after deleting the last', async () => {
    const { container } = await mount();
    const area = container.querySelector('.clip')!;
    await fireEvent.keyDown(area, { key: 'Delete' });
    await vi.waitFor(() => expect(container.querySelectorAll('.row').length).toBe(2));
    await vi.waitFor(() => expect(selected(container)).toBe('0'));
    await fireEvent.keyDown(area, { key: 'ArrowDown' });
    await fireEvent.keyDown(area, { key: 'Delete' });
    await vi.waitFor(() => expect(container.querySelectorAll('.row').length).toBe(1));
    await vi.waitFor(() => expect(selected(container)).toBe('0'));
    expect(history.map((e) => e.id)).toEqual(['clip_2']);
  });

  it('titles GIF addresses and images, and copies images as images', async () => {
    history = [entry(1, { content: 'https://x.org/a.GIF?size=small' }), entry(2, { type: 'image', category: 'image', content: 'iVBORw0KGgo=' })];
    const { container } = await mount();
    expect([...container.querySelectorAll('.row .title')].map((e) => e.textContent)).toEqual(['GIF', 'Image']);
    expect(container.querySelector('.preview img')?.getAttribute('src')).toBe('https://x.org/a.GIF?size=small');
    page.selected = 1;
    await fireEvent.keyDown(container.querySelector('.clip')!, { key: 'Enter' });
    expect(api.PasteClipboardImage).toHaveBeenCalledWith('iVBORw0KGgo=');
  });

  it('searches through the index from two characters, filters by category, and the keys stay the list keys', async () => {
    history = [
      entry(1, { content: 'https://tulvo.dev', category: 'link' }), entry(2, { content: 'tulvo notes' }),
      entry(3, { content: 'fn main() {}', category: 'code' }),
    ];
    const { container } = await mount();
    const field = container.querySelector('.search') as HTMLInputElement;
    const titles = () => [...container.querySelectorAll('.row')].map((e) => e.getAttribute('data-index') + ':' + e.textContent);
    await fireEvent.input(field, { target: { value: 'tulvo' } });
    await vi.waitFor(() => expect(container.querySelectorAll('.row')).toHaveLength(2));
    expect(api.SearchClipboard).toHaveBeenLastCalledWith('tulvo', 'all');
    // Delete in the field edits the text; Enter copies the highlighted match.
    await fireEvent.keyDown(field, { key: 'Delete' });
    expect(api.DeleteClipboardEntry).not.toHaveBeenCalled();
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    await fireEvent.keyDown(field, { key: 'Enter' });
    expect(api.PasteClipboardEntry).toHaveBeenCalledWith('tulvo notes');
    // One character: the index cannot answer, the list is filtered here.
    await fireEvent.input(field, { target: { value: '{' } });
    await vi.waitFor(() => expect(container.querySelectorAll('.row')).toHaveLength(1));
    expect(titles()[0]).toContain('preview 3');
    await fireEvent.input(field, { target: { value: '' } });
    await vi.waitFor(() => expect(container.querySelectorAll('.row')).toHaveLength(3));
    const cats = container.querySelector('[data-testid=clip-categories]')!;
    await fireEvent.click(cats.querySelector('[data-category=link]')!);
    await vi.waitFor(() => expect(container.querySelectorAll('.row')).toHaveLength(1));
    expect(api.FilterClipByCategory).toHaveBeenCalledWith('link');
    await fireEvent.input(field, { target: { value: 'zz' } });
    await vi.waitFor(() => expect(container.textContent).toContain('No matching entries'));
    expect(api.SearchClipboard).toHaveBeenLastCalledWith('zz', 'link');
  });

  it('pins and unpins the highlighted text as a quick action', async () => {
    const { container } = await mount();
    const pin = () => container.querySelector('[data-testid=clip-pin]') as HTMLElement;
    expect(pin().textContent).toContain('Pin');
    await fireEvent.click(pin());
    await vi.waitFor(() => expect(pin().textContent).toContain('Unpin'));
    expect(api.PinClipboardEntry).toHaveBeenCalledWith('content 1');
    expect(page.quickActions.map((q) => q.path)).toEqual(['content 1']);
    expect(container.querySelector('.row.sel .pinmark')).not.toBeNull();
    await fireEvent.click(pin());
    await vi.waitFor(() => expect(pin().textContent).toContain('📌 Pin'));
    expect(api.RemoveQuickAction).toHaveBeenCalledWith('content 1');
    expect(page.quickActions).toEqual([]);
  });

  it('shows the empty text and no detail for an empty history', async () => {
    history = [];
    const { container } = render(ClipboardView);
    await vi.waitFor(() => expect(container.textContent).toContain('Clipboard history is empty'));
    expect(container.querySelector('.facts')).toBeNull();
  });
});
