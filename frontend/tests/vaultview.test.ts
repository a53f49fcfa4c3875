import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';

const vault = { exists: false, unlocked: false, master: '', entries: [] as any[] };
vi.mock('../src/lib/bridge', () => ({
  VaultExists: vi.fn(async () => vault.exists),
  IsVaultUnlocked: vi.fn(async () => vault.unlocked),
  CreateVault: vi.fn(async (m: string) => {
    vault.exists = true;
    vault.unlocked = true;
    vault.master = m;
  }),
  UnlockVault: vi.fn(async (m: string) => {
    if (m !== vault.master) throw new Error('');
    vault.unlocked = true;
  }),
  LockVault: vi.fn(async () => {
    vault.unlocked = false;
  }),
  GetVaultEntries: vi.fn(async () => vault.entries.map((e) => ({ ...e, password: '••••••••' }))),
  AddVaultEntry: vi.fn(async (title: string, username: string, password: string, url: string) => {
    vault.entries.push({ id: 'pw_' + vault.entries.length, title, username, password, url, notes: '' });
  }),
  GetVaultPassword: vi.fn(async (id: string) => vault.entries.find((e) => e.id === id)?.password ?? ''),
  DeleteVaultEntry: vi.fn(async () => null),
  PasteClipboardEntry: vi.fn(async () => null),
}));

import * as api from '../src/lib/bridge';
import VaultView from '../src/views/VaultView.svelte';
import { page } from '../src/lib/state.svelte';

beforeEach(() => {
  Object.assign(vault, { exists: false, unlocked: false, master: '', entries: [] });
  vi.clearAllMocks();
  page.toast = '';
});
afterEach(cleanup);

async function enterMaster(container: HTMLElement, text: string) {
  const field = container.querySelector('.master') as HTMLInputElement;
  await fireEvent.input(field, { target: { value: text } });
  await fireEvent.keyDown(field, { key: 'Enter' });
}

describe('vault view', () => {
  it('creates the vault on first use and opens it empty', async () => {
    const { container } = render(VaultView);
    await vi.waitFor(() =>
      expect(container.querySelector('.master')?.getAttribute('placeholder')).toBe('Create master password...'),
    );
    await enterMaster(container, 'correct horse');
    await vi.waitFor(() => expect(container.textContent).toContain('0 passwords'));
    expect(api.CreateVault).toHaveBeenCalledWith('correct horse');
    expect(container.textContent).toContain('No passwords yet. Click "+ Add" to start.');
  });

  it('keeps the locked screen and the text on a wrong password', async () => {
    Object.assign(vault, { exists: true, master: 'right' });
    const { container } = render(VaultView);
    await vi.waitFor(() => expect(container.querySelector('.master')?.getAttribute('placeholder')).toBe('Master password...'));
    await enterMaster(container, 'wrong');
    await vi.waitFor(() => expect(page.toast).toBe('Wrong password'));
    expect(api.UnlockVault).toHaveBeenCalledWith('wrong');
    expect((container.querySelector('.master') as HTMLInputElement).value).toBe('wrong');
    expect(container.querySelector('.locked h2')).toBeNull();
  });

  it('requires a title and a password, and fetches a password only for its entry', async () => {
    Object.assign(vault, { exists: true, unlocked: true });
    const { container, getByText, getByPlaceholderText } = render(VaultView);
    await vi.waitFor(() => expect(container.textContent).toContain('0 passwords'));
    await fireEvent.click(getByText('+ Add'));
    await fireEvent.input(getByPlaceholderText('Title (e.g. GitHub)'), { target: { value: 'GitHub' } });
    await fireEvent.click(getByText('Save'));
    expect(page.toast).toBe('Title and password required');
    expect(api.AddVaultEntry).not.toHaveBeenCalled();
    await fireEvent.input(getByPlaceholderText('Password'), { target: { value: 's3cret' } });
    await fireEvent.click(getByText('Save'));
    await vi.waitFor(() => expect(container.textContent).toContain('1 passwords'));
    expect(api.AddVaultEntry).toHaveBeenCalledWith('GitHub', '', 's3cret', '', '');
    expect(container.textContent).not.toContain('s3cret');
    await fireEvent.click(container.querySelector('[title="Copy password"]')!);
    await vi.waitFor(() => expect(api.PasteClipboardEntry).toHaveBeenCalledWith('s3cret'));
    expect(api.GetVaultPassword).toHaveBeenCalledWith('pw_0');
    expect(page.toast).toBe('✓ Password copied');
  });
});
