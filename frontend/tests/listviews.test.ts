import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';

let timers: any[] = [];
let notes: any[] = [];
let recent: any[] = [];
vi.mock('../src/lib/bridge', () => ({
  GetTimers: vi.fn(async () => timers),
  CancelTimer: vi.fn(async (id: string) => {
    timers = timers.filter((t) => t.id !== id);
    return true;
  }),
  GetNotes: vi.fn(async () => notes),
  UpdateNote: vi.fn(async (id: string, content: string) => {
    const n = notes.find((x) => x.id === id);
    if (n) n.content = content;
    return !!n;
  }),
  Search: vi.fn(async () => recent),
  ShowInExplorer: vi.fn(async () => null),
  PasteClipboardEntry: vi.fn(async () => null),
  LockVault: vi.fn(async () => null),
  Launch: vi.fn(async () => null),
  AddSearchHistory: vi.fn(async () => null),
  Hide: vi.fn(async () => null),
}));

import * as api from '../src/lib/bridge';
import { ListView } from '../src/lib/listview.svelte';
import TimersView from '../src/views/TimersView.svelte';
import NotesView from '../src/views/NotesView.svelte';
import RecentView from '../src/views/RecentView.svelte';

beforeEach(() => vi.clearAllMocks());
afterEach(cleanup);

describe('timers view', () => {
  it('shows m:ss, the bar and the cancel glyph by state', async () => {
    timers = [
      { id: 'a', label: 'tea', duration: 300, remaining: 75, done: false },
      { id: 'b', label: 'pizza', duration: 0, remaining: 0, done: true },
    ];
    const { container } = render(TimersView);
    await vi.waitFor(() => expect(container.querySelectorAll('.card')).toHaveLength(2));
    const times = [...container.querySelectorAll('.time')].map((e) => e.textContent);
    expect(times).toEqual(['1:15', '✓ Done']);
    const bars = [...container.querySelectorAll('.fill')].map((e) => (e as HTMLElement).style.width);
    expect(bars).toEqual(['75%', '100%']);
    expect([...container.querySelectorAll('.x')].map((e) => e.textContent)).toEqual(['✕', '🗑']);
    expect(container.querySelector('.card.done')?.textContent).toContain('pizza');
    await fireEvent.click(container.querySelector('.x')!);
    expect(api.CancelTimer).toHaveBeenCalledWith('a');
    await vi.waitFor(() => expect(container.querySelectorAll('.card')).toHaveLength(1));
  });
});

describe('notes view', () => {
  it('cuts long notes at 80 characters and marks pinned ones', async () => {
    notes = [
      { id: 'n1', content: 'x'.repeat(81), createdAt: 0, updatedAt: 0, pinned: true },
      { id: 'n2', content: 'y'.repeat(80), createdAt: 0, updatedAt: 0, pinned: false },
    ];
    const { container } = render(NotesView);
    await vi.waitFor(() => expect(container.querySelectorAll('.row')).toHaveLength(2));
    expect([...container.querySelectorAll('.content')].map((e) => e.textContent)).toEqual(['x'.repeat(80) + '…', 'y'.repeat(80)]);
    expect([...container.querySelectorAll('.glyph')].map((e) => e.textContent)).toEqual(['📌', '✏︎']);
    await fireEvent.click(container.querySelectorAll('.row')[1]);
    expect(api.PasteClipboardEntry).toHaveBeenCalledWith('y'.repeat(80));
  });
});

describe('recent files view', () => {
  it('drops snipping-tool items and reveals without activating', async () => {
    recent = [
      { name: 'a.png', desc: '', path: 'C:\\a.png', icon: 'image', category: 'file' },
      { name: 'snip', desc: '', path: 'ms-screenclip:', icon: 'image', category: 'file' },
      { name: 'music', desc: 'C:\\m', path: 'C:\\m', icon: 'folder', category: 'file' },
    ];
    const { container } = render(RecentView);
    await vi.waitFor(() => expect(container.querySelectorAll('.row')).toHaveLength(2));
    expect(api.Search).toHaveBeenCalledWith('recent');
    expect([...container.querySelectorAll('.glyph')].map((e) => e.textContent)).toEqual(['🖼', '📁']);
    await fireEvent.click(container.querySelector('.row .icon')!);
    expect(api.ShowInExplorer).toHaveBeenCalledWith('C:\\a.png');
    expect(api.Launch).not.toHaveBeenCalled();
    await fireEvent.click(container.querySelectorAll('.row')[1]);
    await vi.waitFor(() => expect(api.Launch).toHaveBeenCalledWith(recent[2]));
  });
});

describe('list loader', () => {
  it('keeps the records it is told to, and the last rows when a load fails', async () => {
    const answers: Array<() => Promise<unknown[]>> = [
      async () => [{ id: 'a' }, null, 'junk', { id: 'skip' }, { id: 'b' }],
      async () => {
        throw new Error('gone');
      },
      async () => null as unknown as unknown[],
    ];
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const list = new ListView<{ id: string }>({
      what: 'GetThings',
      fetch: () => answers.shift()!() as Promise<{ id: string }[]>,
      keep: (r) => r.id !== 'skip',
    });
    await list.load();
    expect(list.rows).toEqual([{ id: 'a' }, { id: 'b' }]);
    await list.load();
    await list.load();
    expect(list.rows).toEqual([{ id: 'a' }, { id: 'b' }]);
    expect(errors.mock.calls.map((c) => c[0])).toEqual(['GetThings failed:', 'GetThings failed:']);
    errors.mockRestore();
  });
});

describe('note editing', () => {
  it('edits a note in place through UpdateNote; Escape leaves it unchanged', async () => {
    const { page } = await import('../src/lib/state.svelte');
    notes = [{ id: 'n1', content: 'buy milk', createdAt: 0, updatedAt: 0, pinned: false }];
    const { container: c } = render(NotesView);
    await vi.waitFor(() => expect(c.querySelector('.edit')).not.toBeNull());
    await fireEvent.click(c.querySelector('.edit')!);
    const area = c.querySelector('textarea') as HTMLTextAreaElement;
    expect(area.value).toBe('buy milk');
    await fireEvent.input(area, { target: { value: 'buy oat milk' } });
    await fireEvent.keyDown(area, { key: 'Enter', ctrlKey: true });
    await vi.waitFor(() => expect(c.querySelector('textarea')).toBeNull());
    expect(api.UpdateNote).toHaveBeenCalledWith('n1', 'buy oat milk');
    await vi.waitFor(() => expect(c.querySelector('.content')?.textContent).toBe('buy oat milk'));

    page.editingNote = 'n1';
    await vi.waitFor(() => expect(c.querySelector('textarea')).not.toBeNull());
    const again = c.querySelector('textarea')!;
    await fireEvent.input(again, { target: { value: 'nothing' } });
    await fireEvent.keyDown(again, { key: 'Escape' });
    await vi.waitFor(() => expect(c.querySelector('textarea')).toBeNull());
    expect(api.UpdateNote).toHaveBeenCalledTimes(1);
  });
});
