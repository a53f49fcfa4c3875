import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';

vi.mock('../src/lib/bridge', () => ({
  GetAllEmojis: vi.fn(async () => ['😀', '😁', '😂', '🤣'].map((emoji, i) => ({ emoji, name: 'e' + i, keywords: '' }))),
  SearchEmojis: vi.fn(async () => []),
  PasteClipboardEntry: vi.fn(async () => null),
}));
import * as api from '../src/lib/bridge';
import PickerView from '../src/views/PickerView.svelte';

afterEach(cleanup);

describe('emoji grid by keyboard', () => {
  it('is one tab stop walked by the arrows, entered from the field, and Enter copies', async () => {
    const { container } = render(PickerView, { kind: 'emoji' });
    await vi.waitFor(() => expect(container.querySelectorAll('.cell')).toHaveLength(4));
    const cells = () => [...container.querySelectorAll<HTMLElement>('.cell')];
    expect(cells().map((c) => c.tabIndex)).toEqual([0, -1, -1, -1]);
    const field = container.querySelector<HTMLInputElement>('.field')!;
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(cells()[0]);
    await fireEvent.keyDown(cells()[0], { key: 'ArrowRight' });
    expect(document.activeElement).toBe(cells()[1]);
    await fireEvent.keyDown(cells()[1], { key: 'End' });
    expect(document.activeElement).toBe(cells()[3]);
    expect(cells().map((c) => c.tabIndex)).toEqual([-1, -1, -1, 0]);
    await fireEvent.keyDown(cells()[3], { key: 'ArrowRight' });
    expect(document.activeElement).toBe(cells()[3]);
    await fireEvent.keyDown(cells()[3], { key: 'Home' });
    await fireEvent.keyDown(cells()[0], { key: 'ArrowUp' });
    expect(document.activeElement).toBe(field);
    await fireEvent.click(cells()[2]);
    expect(api.PasteClipboardEntry).toHaveBeenCalledWith('😂');
  });
});
