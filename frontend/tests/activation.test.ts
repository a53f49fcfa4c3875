import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../src/lib/bridge', () => ({
  AddSearchHistory: vi.fn(async () => null),
  Launch: vi.fn(async () => ({ copied: true })),
  Hide: vi.fn(async () => null),
  Search: vi.fn(async () => [{ name: 'left', desc: '', path: '', icon: '', category: 'process' }]),
  PasteClipboardEntry: vi.fn(async () => null),
  OpenPluginsFolder: vi.fn(async () => null),
  LockVault: vi.fn(async () => null),
  PickScreenColor: vi.fn(async () => '#FF6B35'),
}));

import * as api from '../src/lib/bridge';
import { copyText, launchItem } from '../src/lib/activation';
import { page } from '../src/lib/state.svelte';
import type { Item } from '../src/lib/types';

const item = (category: string, path = 'p', name = 'n'): Item => ({ name, desc: '', path, icon: '', category });

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
  page.mode = 'search';
  page.query = 'q';
  page.toast = '';
  page.copyFeedback = false;
});
afterEach(() => vi.useRealTimers());

describe('launchItem', () => {
  it.each([
    ['note_create', 'p', '✓ Note saved!', ''],
    ['timer', '300|tea', '✓ Timer started!', ''],
    ['timer', 'remind:60|call', '✓ Reminder set!', ''],
    ['calc', '4', '✓ Copied!', 'q'],
    ['define', 'x', '✓ Copied!', 'q'],
  ])('%s %s shows %s', async (cat, path, toast, queryAfter) => {
    await launchItem(item(cat, path));
    expect(api.AddSearchHistory).toHaveBeenCalledWith('q');
    expect(api.Launch).toHaveBeenCalledWith(item(cat, path));
    expect(page.toast).toBe(toast);
    expect(page.query).toBe(queryAfter);
    expect(api.Hide).not.toHaveBeenCalled();
  });

  it('says "copied" only when the back end set the clipboard', async () => {
    vi.mocked(api.Launch).mockResolvedValueOnce({ copied: false });
    await launchItem(item('sysinfo', '', 'Port 9 is closed'));
    expect(page.toast).toBe('');
    expect(page.copyFeedback).toBe(false);
    // A notice row is not launched at all.
    await launchItem(item('notice', '', 'No recent files'));
    expect(api.Launch).toHaveBeenCalledTimes(1);
    expect(page.toast).toBe('');
  });

  it('keeps toasts for their time: 2 s for notes and timers, 1.5 s otherwise', async () => {
    await launchItem(item('timer', '300|tea'));
    await vi.advanceTimersByTimeAsync(1999);
    expect(page.toast).toBe('✓ Timer started!');
    await vi.advanceTimersByTimeAsync(1);
    expect(page.toast).toBe('');
    await launchItem(item('calc'));
    expect(page.copyFeedback).toBe(true);
    await vi.advanceTimersByTimeAsync(1500);
    expect(page.toast).toBe('');
    expect(page.copyFeedback).toBe(false);
  });

  it('hides after launching an app, and records no history for an empty query', async () => {
    page.query = '';
    await launchItem(item('app'));
    expect(api.AddSearchHistory).not.toHaveBeenCalled();
    expect(api.Hide).toHaveBeenCalled();
  });

  it('refreshes the list after ending a process', async () => {
    page.selected = 3;
    await launchItem(item('process', '123'));
    expect(page.toast).toBe('✓ Process terminated!');
    // The list comes back in the page's language.
    expect(api.Search).toHaveBeenCalledWith('q', page.lang);
    expect(page.results.map((r) => r.name)).toEqual(['left']);
    expect(page.selected).toBe(0);
  });

  it('handles page categories without the back end launching', async () => {
    await launchItem(item('history', 'former query'));
    expect(page.query).toBe('former query');
    await launchItem(item('hint', '', 'timer 5m'));
    expect(page.query).toBe('timer 5m');
    await launchItem(item('action', 'clipboard'));
    expect(page.mode).toBe('clipboard');
    await launchItem(item('action', 'plugins_folder'));
    expect(api.OpenPluginsFolder).toHaveBeenCalled();
    await launchItem(item('gif', 'https://x/y.gif'));
    expect(api.PasteClipboardEntry).toHaveBeenCalledWith('https://x/y.gif');
    expect(page.toast).toBe('✓ GIF copied!');
    expect(api.Launch).not.toHaveBeenCalled();
    expect(api.AddSearchHistory).not.toHaveBeenCalled();
  });

  it.each(['timers', 'reminders', 'recent', 'emoji', 'unicode', 'about'])(
    'the %s item opens its view', async (view) => {
      await launchItem(item('action', view));
      expect(page.mode).toBe(view);
      expect(api.Launch).not.toHaveBeenCalled();
    },
  );

  it('the colour picker item picks, copies and then searches the colour', async () => {
    page.mode = 'clipboard';
    await launchItem(item('action', 'colorpicker'));
    expect(api.PickScreenColor).toHaveBeenCalled();
    expect(api.PasteClipboardEntry).toHaveBeenCalledWith('#FF6B35');
    expect(page.toast).toBe('✓ #FF6B35 copied');
    expect(page.mode).toBe('search');
    await vi.advanceTimersByTimeAsync(100);
    expect(page.query).toBe('#FF6B35');
    // Cancelled (an empty answer): nothing copied.
    vi.mocked(api.PickScreenColor).mockResolvedValueOnce('');
    vi.mocked(api.PasteClipboardEntry).mockClear();
    await launchItem(item('action', 'colorpicker'));
    expect(api.PasteClipboardEntry).not.toHaveBeenCalled();
  });

  it('asks the AI view 500 ms after switching to it', async () => {
    const asked: string[] = [];
    window.addEventListener('tulvo-ai-ask', (e) => asked.push((e as CustomEvent).detail));
    await launchItem(item('ai', 'why is the sky blue'));
    expect(page.mode).toBe('ai');
    expect(page.query).toBe('');
    await vi.advanceTimersByTimeAsync(500);
    expect(asked).toEqual(['why is the sky blue']);
  });

  it('keeps the window open and unchanged when launching fails', async () => {
    vi.mocked(api.Launch).mockRejectedValueOnce(new Error('nope'));
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await launchItem(item('app'));
    expect(api.Hide).not.toHaveBeenCalled();
    expect(page.query).toBe('q');
    expect(log).toHaveBeenCalled();
    // ... and says what failed.
    expect(page.toast).toBe('✗ nope');
  });

  it('does nothing for a failure row or a row still loading', async () => {
    await launchItem({ ...item('calc', 'Unknown timezone'), icon: '❌' });
    await launchItem(item('weather_error', ''));
    await launchItem(item('gif_loading', 'cats'));
    expect(api.Launch).not.toHaveBeenCalled();
    expect(api.AddSearchHistory).not.toHaveBeenCalled();
    expect(api.Hide).not.toHaveBeenCalled();
  });

  it('sends an action that adds a snippet to the back end', async () => {
    await launchItem(item('action', 'snip_add:sig|Best'));
    expect(api.Launch).toHaveBeenCalledWith(item('action', 'snip_add:sig|Best'));
    expect(page.mode).toBe('search');
  });

  it('starts nothing on a running timer\'s row, and opens an unlisted kind like a file', async () => {
    await launchItem(item('timer', 'timer_17'));
    expect(page.toast).toBe('');
    expect(api.Hide).not.toHaveBeenCalled();
    await launchItem(item('my_plugin_kind', '/x/y.txt'));
    expect(api.Launch).toHaveBeenLastCalledWith(item('my_plugin_kind', '/x/y.txt'));
    expect(api.Hide).toHaveBeenCalled();
  });
});

describe('copies without a back-end clipboard', () => {
  const writeText = vi.fn(async (_t: string) => {});
  beforeEach(() => {
    writeText.mockClear();
    vi.stubGlobal('navigator', { clipboard: { writeText } });
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['calc', '42', 'x', '42'],
    ['calc', '', '6*7 = 42', '6*7 = 42'],
    ['emoji', '🔥', 'fire', '🔥'],
    ['sysinfo', '', 'RAM: 8 GB', 'RAM: 8 GB'],
    ['gif', 'https://g/x.gif', 'gif', 'https://g/x.gif'],
  ])('%s %s goes to the browser clipboard', async (cat, path, name, want) => {
    vi.mocked(api.Launch).mockRejectedValueOnce(new Error('no clipboard'));
    vi.mocked(api.PasteClipboardEntry).mockRejectedValueOnce(new Error('no clipboard'));
    await launchItem(item(cat, path, name));
    expect(writeText).toHaveBeenCalledWith(want);
    expect(page.copyFeedback).toBe(true);
  });

  it('a failed launch of a non-copy item is not turned into a copy', async () => {
    vi.mocked(api.Launch).mockRejectedValueOnce(new Error('cannot open'));
    await launchItem(item('app', '/usr/bin/x'));
    expect(writeText).not.toHaveBeenCalled();
    expect(page.copyFeedback).toBe(false);
  });

  it('copyText reports false when neither clipboard takes the text', async () => {
    vi.mocked(api.PasteClipboardEntry).mockRejectedValueOnce(new Error('none'));
    writeText.mockRejectedValueOnce(new Error('denied'));
    expect(await copyText('abc')).toBe(false);
    vi.mocked(api.PasteClipboardEntry).mockRejectedValueOnce(new Error('none'));
    expect(await copyText('abc', 'ok')).toBe(true);
    expect(writeText).toHaveBeenLastCalledWith('abc');
  });
});
