import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';

let check: () => Promise<any> = async () => ({ upToDate: true });
let applyUpdate: () => Promise<void> = async () => {};
vi.mock('../src/lib/bridge', () => ({
  CompleteOnboarding: vi.fn(async () => null),
  GetVersion: vi.fn(async () => '4.2.7'),
  CheckForUpdate: vi.fn(() => check()),
  DownloadAndApplyUpdate: vi.fn(() => applyUpdate()),
  ReportFrontendError: vi.fn(async () => null),
  LockVault: vi.fn(async () => null),
  Launch: vi.fn(async () => null),
}));

import * as api from '../src/lib/bridge';
import { page } from '../src/lib/state.svelte';
import { forDesktop, helpQuery, noteLines } from '../src/lib/settingsview';
import AboutView from '../src/views/AboutView.svelte';
import HelpView from '../src/views/HelpView.svelte';
import Onboarding from '../src/views/Onboarding.svelte';

beforeEach(() => {
  vi.clearAllMocks();
  page.toast = '';
});
afterEach(cleanup);

function deferred<T>() {
  let resolve!: (v: T) => void, reject!: (e: unknown) => void;
  const p = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { p, resolve, reject };
}

describe('about view', () => {
  it('checks, offers the newer version with its cleaned notes, and reports a failed update', async () => {
    const d = deferred<any>();
    check = () => d.p;
    const { container: c } = render(AboutView);
    await vi.waitFor(() => expect(c.textContent).toContain('v4.2.7'));
    const btn = c.querySelector('[data-testid=check]') as HTMLButtonElement;
    await fireEvent.click(btn);
    expect(btn.textContent?.trim()).toBe('Checking...');
    expect(btn.disabled).toBe(true);
    d.resolve({
      version: 'v1.10.0', upToDate: false, downloadUrl: 'http://x/t.exe', sha256: 'ab', // a tag with its own v
      notes: '## 1.10.0\n- Faster search\n* Fix crash\nSHA256: 0123abcd',
    });
    await vi.waitFor(() => expect(c.querySelector('[data-testid=update]')).not.toBeNull());
    const up = c.querySelector('[data-testid=update]') as HTMLButtonElement;
    expect(up.textContent?.trim()).toBe('Update to v1.10.0');
    expect([...c.querySelectorAll('.note')].map((n) => n.textContent)).toEqual(['• Faster search', '• Fix crash']);
    expect(c.querySelector('.notes-title')?.textContent).toBe("What's new in v1.10.0:");

    const a = deferred<void>();
    applyUpdate = () => a.p;
    await fireEvent.click(up);
    expect(api.DownloadAndApplyUpdate).toHaveBeenCalledWith('http://x/t.exe', 'ab');
    expect(up.textContent?.trim()).toBe('Updating...');
    expect(up.disabled).toBe(true);
    a.reject(new Error('checksum mismatch'));
    await vi.waitFor(() => expect(up.disabled).toBe(false));
    expect(page.toast).toBe('Update failed: checksum mismatch');
    expect(api.ReportFrontendError).toHaveBeenCalledWith('Update failed: checksum mismatch', '');
  });

  it.each([
    [async () => ({ upToDate: true, currentVersion: '4.2.7' }), 'You are up to date!'],
    [async () => ({ upToDate: false, version: '' }), 'You are up to date!'],
    [async () => Promise.reject(new Error('offline')), 'Failed to check for updates'],
  ])('a check answering %# shows its toast', async (answer, toast) => {
    check = answer;
    const { container: c } = render(AboutView);
    await fireEvent.click(c.querySelector('[data-testid=check]')!);
    await vi.waitFor(() => expect(page.toast).toBe(toast));
    expect(c.querySelector('[data-testid=update]')).toBeNull();
    expect((c.querySelector('[data-testid=check]') as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('help page', () => {
  it.each([
    ['clipboard / clip', 'clipboard'],
    ['md5 / sha256 hello', 'md5'],
    ['regex /\\d+/ text', 'regex /\\d+/ text'],
    ['GET https://api.github.com', 'GET https://api.github.com'],
    ['2+2*3', '2+2*3'],
    ['Ctrl+,', null],
  ])('row %s types %s', (cmd, q) => expect(helpQuery(cmd)).toBe(q));

  it('the arrows walk every row down to the key rows, shown with their caps', async () => {
    page.mode = 'help';
    const { container: c } = render(HelpView);
    const first = c.querySelector<HTMLElement>('.row')!;
    first.focus();
    await fireEvent.keyDown(first, { key: 'ArrowDown' });
    expect(document.activeElement?.getAttribute('data-command')).toBe('settings');
    await fireEvent.keyDown(document.activeElement!, { key: 'End' });
    expect(document.activeElement?.getAttribute('data-command')).toBe('Ctrl+C');
    const tabRow = c.querySelector('[data-command="Ctrl+Tab / Ctrl+Shift+Tab"]')!;
    expect([...tabRow.querySelectorAll('.kbd')].map((k) => k.textContent)).toEqual(['Ctrl', 'Tab', 'Ctrl', 'Shift', 'Tab']);
    expect(tabRow.textContent).toContain('Next / previous tab');
  });

  it('a command row goes to the search with its text; a shortcut row does nothing', async () => {
    vi.useFakeTimers();
    page.mode = 'help';
    const { container: c } = render(HelpView);
    const row = (cmd: string) => [...c.querySelectorAll('[data-command]')].find((e) => e.getAttribute('data-command') === cmd)!;
    await fireEvent.click(row('Ctrl+Shift+V'));
    vi.advanceTimersByTime(100);
    expect(page.mode).toBe('help');
    await fireEvent.click(row('clipboard / clip'));
    expect(page.mode).toBe('search');
    vi.advanceTimersByTime(60);
    expect(page.query).toBe('clipboard');
    vi.useRealTimers();
    expect(c.querySelectorAll('[data-command]').length).toBe(90);
  });
});

it('texts naming Windows name the desktop elsewhere', () => {
  const text = 'Your new superpower on Windows. One keystroke to do anything.';
  expect(forDesktop(text, 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)')).toBe(text);
  expect(forDesktop(text, 'Mozilla/5.0 (X11; Linux x86_64)')).toBe('Your new superpower on your desktop. One keystroke to do anything.');
  expect(forDesktop('Launch Tulvo when Windows starts', 'X11; Linux')).toBe('Launch Tulvo when the desktop starts');
});

it('release notes keep only their list lines', () => {
  expect(noteLines('# Title\n\n•  One\nplain SHA256: x\n### Three')).toEqual(['• One', '• plain', '• ### Three']);
  expect(noteLines('')).toEqual([]);
});

describe('first-run overlay', () => {
  it('walks the five steps, jumps by dot, and finishes once with Get Started', async () => {
    page.setOnboardingStep(0);
    page.setShowOnboarding(true);
    const { container: c } = render(Onboarding);
    const next = c.querySelector('[data-testid=onboarding-next]') as HTMLButtonElement;
    const titles: string[] = [];
    for (let i = 0; i < 5; i++) {
      titles.push(c.querySelector('.title')!.textContent!);
      expect(next.textContent).toBe(i < 4 ? 'Next' : 'Get Started');
      if (i < 4) await fireEvent.click(next);
    }
    expect(titles).toEqual(['Welcome to Tulvo', 'Launch Anything', 'More Than Search', 'Power Commands', 'Make It Yours']);
    expect(api.CompleteOnboarding).not.toHaveBeenCalled();
    await fireEvent.click(c.querySelectorAll('.dot')[1]);
    expect([...c.querySelectorAll('.kbd')].map((k) => k.textContent)).toEqual(['Alt', 'Space']);
    expect(c.querySelector('.dot.on')).toBe(c.querySelectorAll('.dot')[1]);
    await fireEvent.click(c.querySelectorAll('.dot')[4]);
    await fireEvent.click(next);
    expect(api.CompleteOnboarding).toHaveBeenCalledTimes(1);
    expect(page.showOnboarding).toBe(false);
  });

  it('owns the keyboard: Enter and arrows walk it, nothing behind it hears a key', async () => {
    page.setOnboardingStep(0);
    page.setShowOnboarding(true);
    const behind = vi.fn();
    window.addEventListener('keydown', behind);
    const input = document.createElement('input');
    document.body.appendChild(input);
    const { container: c } = render(Onboarding);
    const next = c.querySelector('[data-testid=onboarding-next]') as HTMLButtonElement;
    await vi.waitFor(() => expect(document.activeElement).toBe(next));
    await fireEvent.keyDown(input, { key: 'Enter' });
    await fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(c.querySelector('[data-testid=onboarding]')!.getAttribute('data-step')).toBe('2');
    await fireEvent.keyDown(window, { key: 'Escape' });
    expect(c.querySelector('[data-testid=onboarding]')!.getAttribute('data-step')).toBe('1');
    const typed = new KeyboardEvent('keydown', { key: 'a', bubbles: true, cancelable: true });
    input.dispatchEvent(typed);
    expect(typed.defaultPrevented).toBe(true);
    expect(behind).not.toHaveBeenCalled();
    for (let i = 0; i < 4; i++) await fireEvent.keyDown(window, { key: 'Enter' });
    expect(api.CompleteOnboarding).toHaveBeenCalledTimes(1);
    window.removeEventListener('keydown', behind);
    input.remove();
  });
});
