import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';

// The back end's latest record: UpdateSettings merges the changes on top of it, as the real one does.
let latest: any;
let hotkeyAccepts = true;
vi.mock('../src/lib/bridge', () => ({
  GetSettings: vi.fn(async () => ({ ...latest })),
  UpdateSettings: vi.fn(async (changes: any) => (latest = { ...latest, ...changes })),
  GetAvailableDrives: vi.fn(async () => ['C:\\', 'D:\\ (Data)', '/home/ann', '/media/ann/USB (Stick)']),
  GetAuthState: vi.fn(async () => ({ loggedIn: false, email: '', accessToken: '', refreshToken: '' })),
  ChangeHotkey: vi.fn(async () => hotkeyAccepts),
  SetOverlayFontSettings: vi.fn(async () => null),
  SetOverlayDark: vi.fn(async () => null),
  ReindexFiles: vi.fn(async () => ''),
  ResetBlacklist: vi.fn(async () => null),
  LockVault: vi.fn(async () => null),
  SignIn: vi.fn(async () => null),
  SignOut: vi.fn(async () => null),
  Launch: vi.fn(async () => null),
}));

import * as api from '../src/lib/bridge';
import { page } from '../src/lib/state.svelte';
import { driveKey, recordHotkey } from '../src/lib/settingsview';
import SettingsView from '../src/views/SettingsView.svelte';

const base = {
  version: 1, hotkey: 'Alt+Space', maxClipHistory: 25, startOnLogin: false, clipboardWatch: true,
  indexDrives: ['C:\\'], indexHidden: true, language: 'auto', aiProvider: 'gemini', accentColor: '#007AFF',
  opacity: 8, brightness: 110, darkMode: true, onboardingDone: true, fontSize: 'normal', fontWeight: 'normal',
  themeMode: 'auto', hiddenTabs: [] as string[],
};

async function mount() {
  const r = render(SettingsView);
  await vi.waitFor(() => expect(r.container.querySelector('[data-testid=settings-view]')).not.toBeNull());
  await vi.waitFor(() => expect(r.container.querySelectorAll('[data-drive]')).toHaveLength(4));
  return r.container;
}

const drive = (c: HTMLElement, key: string) =>
  [...c.querySelectorAll('[data-drive]')].find((e) => e.getAttribute('data-drive') === key)!;

beforeEach(() => {
  vi.clearAllMocks();
  latest = { ...base, hiddenTabs: [] };
  hotkeyAccepts = true;
  page.settings = null;
});
afterEach(cleanup);

describe('hot-key recorder', () => {
  const press = (key: string, mods = '') => ({
    key, ctrlKey: mods.includes('c'), altKey: mods.includes('a'), shiftKey: mods.includes('s'),
  });
  it.each([
    [press('K', 'cs'), 'Ctrl+Shift+K'],
    [press('k', 'c'), 'Ctrl+K'],
    [press(' ', 'a'), 'Alt+Space'],
    [press('F5'), null],
    [press('F5', 'sa'), 'Alt+Shift+F5'],
    [press('ArrowUp', 'c'), 'Ctrl+ArrowUp'],
    [press('Shift', 'cs'), null],
    [press('Control', 'c'), null],
    [press('a'), null],
  ])('%o records %s', (e, want) => expect(recordHotkey(e)).toBe(want));

  it('saves the hot key after the back end took it, and tells when it refused', async () => {
    const c = await mount();
    const btn = c.querySelector('[data-testid=hotkey]')!;
    await fireEvent.keyDown(btn, { key: 'J', ctrlKey: true, shiftKey: true });
    await vi.waitFor(() => expect(api.UpdateSettings).toHaveBeenCalledWith({ hotkey: 'Ctrl+Shift+J' }));
    expect(api.ChangeHotkey).toHaveBeenCalledWith('Ctrl+Shift+J');
    await vi.waitFor(() => expect(page.toast).toBe('Hotkey: Ctrl+Shift+J'));
    expect(btn.textContent).toBe('Ctrl+Shift+J');

    hotkeyAccepts = false;
    vi.mocked(api.UpdateSettings).mockClear();
    await fireEvent.keyDown(btn, { key: 'F5' });
    expect(api.ChangeHotkey).toHaveBeenCalledTimes(1);
    await fireEvent.keyDown(btn, { key: 'Q', altKey: true });
    await vi.waitFor(() => expect(page.toast).toBe('Failed — try another combo'));
    expect(api.UpdateSettings).not.toHaveBeenCalled();
    expect(btn.textContent).toBe('Ctrl+Shift+J');
  });
});

describe('settings saves', () => {
  it('each change sends only its own fields and keeps what changed elsewhere meanwhile', async () => {
    const c = await mount();
    // Changed by another part of the program after the view read its copy.
    latest.searchHistory = ['calc'];
    await fireEvent.click(c.querySelector('[data-field=startOnLogin]')!);
    await fireEvent.click(c.querySelector('[data-tab-row=emoji]')!);
    await fireEvent.click(c.querySelector('[data-theme-mode=light]')!);
    await fireEvent.click(c.querySelector('[data-size=large]')!);
    await fireEvent.click(drive(c, 'D:\\'));
    await fireEvent.click(drive(c, '/media/ann/USB'));
    await fireEvent.click(drive(c, 'C:\\'));
    await vi.waitFor(() => expect(api.UpdateSettings).toHaveBeenCalledTimes(7));
    expect(vi.mocked(api.UpdateSettings).mock.calls.map((a) => a[0])).toEqual([
      { startOnLogin: true },
      { hiddenTabs: ['emoji'] },
      { themeMode: 'light', darkMode: false },
      { fontSize: 'large', fontWeight: 'normal' },
      { indexDrives: ['C:\\', 'D:\\'] },
      { indexDrives: ['C:\\', 'D:\\', '/media/ann/USB'] },
      { indexDrives: ['D:\\', '/media/ann/USB'] },
    ]);
    expect(latest.searchHistory).toEqual(['calc']);
    expect(page.settings?.hiddenTabs).toEqual(['emoji']);
    expect(api.SetOverlayDark).toHaveBeenLastCalledWith(false);
    expect(api.SetOverlayFontSettings).toHaveBeenLastCalledWith(true, false);
  });

  it('auto takes the scheme the system prefers now', async () => {
    const mm = vi.fn(() => ({ matches: false, addEventListener() {} }));
    vi.stubGlobal('matchMedia', mm);
    const c = await mount();
    await fireEvent.click(c.querySelector('[data-theme-mode=dark]')!);
    await fireEvent.click(c.querySelector('[data-theme-mode=auto]')!);
    await vi.waitFor(() => expect(api.UpdateSettings).toHaveBeenLastCalledWith({ themeMode: 'auto', darkMode: false }));
    expect(page.darkMode).toBe(false);
    vi.unstubAllGlobals();
  });

  it('reindex reads Indexing... while it runs and Done! after', async () => {
    let finish!: () => void;
    vi.mocked(api.ReindexFiles).mockImplementationOnce(() => new Promise((r) => (finish = () => r(''))));
    const c = await mount();
    const btn = c.querySelector('[data-testid=reindex]') as HTMLButtonElement;
    await fireEvent.click(btn);
    expect(btn.textContent).toBe('Indexing...');
    expect(btn.disabled).toBe(true);
    finish();
    await vi.waitFor(() => expect(btn.textContent).toBe('Done!'));
  });
});

describe('drive keys', () => {
  it.each([
    ['D:\\ (Data)', 'D:\\'],
    ['C:\\', 'C:\\'],
    ['/home/ann', '/home/ann'],
    ['/media/ann/USB (Stick)', '/media/ann/USB'],
  ])('%s is stored as %s', (entry, key) => expect(driveKey(entry)).toBe(key));
  it('an indexed folder whose own name ends in parentheses keeps its full path', () =>
    expect(driveKey('/data/Photos (2019)', ['/data/Photos (2019)'])).toBe('/data/Photos (2019)'));
});
