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
}));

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

  it('shows the empty text and no detail for an empty history', async () => {
    history = [];
    const { container } = render(ClipboardView);
    await vi.waitFor(() => expect(container.textContent).toContain('Clipboard history is empty'));
    expect(container.querySelector('.facts')).toBeNull();
  });
});
