import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';

interface Snip { id: string; name: string; content: string; keyword: string; createdAt: number }
let store: Snip[] = [];
let next = 1;
vi.mock('../src/lib/bridge', () => ({
  GetSnippets: vi.fn(async () => store.map((s) => ({ ...s }))),
  SearchSnippets: vi.fn(async (q: string) =>
    store.filter((s) => [s.name, s.keyword, s.content].some((f) => f.toLowerCase().includes(q.toLowerCase()))),
  ),
  CreateSnippet: vi.fn(async (name: string, content: string, keyword: string) => {
    const s = { id: 'snip_' + next++, name, content, keyword: keyword || name, createdAt: 1 };
    store.push(s);
    return s;
  }),
  UpdateSnippet: vi.fn(async (id: string, name: string, content: string, keyword: string) => {
    const s = store.find((x) => x.id === id);
    if (!s) return false;
    Object.assign(s, { name, content, keyword: keyword || name });
    return true;
  }),
  DeleteSnippet: vi.fn(async (id: string) => {
    store = store.filter((s) => s.id !== id);
    return true;
  }),
  PasteClipboardEntry: vi.fn(async () => null),
  LockVault: vi.fn(async () => null),
}));

import * as api from '../src/lib/bridge';
import SnippetsView from '../src/views/SnippetsView.svelte';
import { page } from '../src/lib/state.svelte';

beforeEach(() => {
  vi.clearAllMocks();
  store = [];
  next = 1;
  page.selected = 0;
  page.toast = '';
});
afterEach(cleanup);

const names = (c: HTMLElement) => [...c.querySelectorAll('.row .name')].map((e) => e.textContent);

describe('snippets view', () => {
  it('creates, edits and deletes snippets, and refuses one without a text', async () => {
    const { container, getByPlaceholderText, getAllByText, getByText } = render(SnippetsView);
    await vi.waitFor(() => expect(container.textContent).toContain('No snippets yet'));
    await fireEvent.click(getAllByText('+ New')[0]);
    await fireEvent.input(getByPlaceholderText('Name'), { target: { value: 'greet' } });
    await fireEvent.click(getByText('Save', { exact: false }));
    expect(page.toast).toBe('Name and text required');
    expect(api.CreateSnippet).not.toHaveBeenCalled();
    const text = getByPlaceholderText('Text of the snippet');
    await fireEvent.input(text, { target: { value: 'Hello | there' } });
    await fireEvent.keyDown(text, { key: 'Enter', ctrlKey: true });
    await vi.waitFor(() => expect(names(container)).toEqual(['greet']));
    expect(api.CreateSnippet).toHaveBeenCalledWith('greet', 'Hello | there', '');
    expect(page.toast).toBe('✓ Snippet saved');

    await fireEvent.click(container.querySelector('[title=Edit]')!);
    expect((getByPlaceholderText('Name') as HTMLInputElement).value).toBe('greet');
    // The default keyword (the name) shows empty, so a rename carries it along.
    expect((getByPlaceholderText('Keyword (optional, defaults to the name)') as HTMLInputElement).value).toBe('');
    await fireEvent.input(getByPlaceholderText('Name'), { target: { value: 'hello' } });
    await fireEvent.click(getByText('Save', { exact: false }));
    await vi.waitFor(() => expect(names(container)).toEqual(['hello']));
    expect(api.UpdateSnippet).toHaveBeenCalledWith('snip_1', 'hello', 'Hello | there', '');
    expect(store[0].keyword).toBe('hello');

    await fireEvent.click(container.querySelector('[title=Delete]')!);
    await vi.waitFor(() => expect(container.textContent).toContain('No snippets yet'));
    expect(api.DeleteSnippet).toHaveBeenCalledWith('snip_1');
  });

  it('searches, walks the list with the keys and copies with Enter or a click', async () => {
    store = [
      { id: 'snip_1', name: 'addr', content: '1 Main Street', keyword: 'addr', createdAt: 1 },
      { id: 'snip_2', name: 'sig', content: 'Kind regards', keyword: 'bye', createdAt: 2 },
      { id: 'snip_3', name: 'street', content: 'Elm street 5', keyword: 'street', createdAt: 3 },
    ];
    const { container, getByPlaceholderText } = render(SnippetsView);
    await vi.waitFor(() => expect(names(container)).toHaveLength(3));
    expect(container.querySelector('.row .kw')?.textContent).toBe('bye');
    const field = getByPlaceholderText('Search snippets...');
    await fireEvent.input(field, { target: { value: 'street' } });
    await vi.waitFor(() => expect(names(container)).toEqual(['addr', 'street']));
    expect(api.SearchSnippets).toHaveBeenLastCalledWith('street');
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    await fireEvent.keyDown(field, { key: 'Enter' });
    expect(api.PasteClipboardEntry).toHaveBeenCalledWith('Elm street 5');
    await fireEvent.click(container.querySelector('.row[data-index="0"]')!);
    expect(api.PasteClipboardEntry).toHaveBeenLastCalledWith('1 Main Street');
    await fireEvent.input(field, { target: { value: 'nothing' } });
    await vi.waitFor(() => expect(container.textContent).toContain('No snippets match'));
  });
});
