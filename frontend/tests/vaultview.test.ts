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
  UpdateVaultEntry: vi.fn(async (id: string, title: string, username: string, password: string, url: string, notes: string) => {
    const e = vault.entries.find((x) => x.id === id);
    if (!e) throw new Error('entry not found');
    Object.assign(e, { title, username, url, notes });
    if (password && password !== '••••••••') e.password = password;
  }),
  SearchVault: vi.fn(async (q: string) =>
    vault.entries.filter((e) => e.title.toLowerCase().includes(q.toLowerCase())).map((e) => ({ ...e, password: '••••••••' })),
  ),
  GeneratePass: vi.fn(async () => 'Gen3rated!Pass#word20'),
  PasswordStrength: vi.fn(async (p: string) => (p.length >= 12 ? 4 : 1)),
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
  it('shows every master-password rule before the first try and ticks them while typing', async () => {
    const { container } = render(VaultView);
    await vi.waitFor(() => expect(container.querySelector('[data-testid=vault-rules]')).not.toBeNull());
    const met = () => [...container.querySelectorAll('.rule.met')].map((e) => e.getAttribute('data-rule'));
    expect(container.querySelectorAll('.rule')).toHaveLength(4);
    expect(met()).toEqual([]);
    const field = container.querySelector('.master') as HTMLInputElement;
    await fireEvent.input(field, { target: { value: 'ÄÖÜäöüßéèêàç1' } });
    expect(met()).toEqual(['length', 'digit']);
    await fireEvent.input(field, { target: { value: 'Correct horse 1' } });
    expect(met()).toEqual(['length', 'upper', 'lower', 'digit']);
  });

  it('edits an entry keeping its password when the field stays empty, and searches', async () => {
    Object.assign(vault, {
      exists: true, unlocked: true,
      entries: [
        { id: 'pw_1', title: 'GitHub', username: 'me', password: 'old-secret', url: '', notes: 'keep me' },
        { id: 'pw_2', title: 'Mail', username: 'me@x', password: 'm', url: '', notes: '' },
      ],
    });
    const { container, getByPlaceholderText, getByText } = render(VaultView);
    await vi.waitFor(() => expect(container.querySelector('[data-testid=vault-count]')?.textContent).toBe('2 passwords'));
    await fireEvent.click(container.querySelector('[title=Edit]')!);
    const titleField = getByPlaceholderText('Title (e.g. GitHub)') as HTMLInputElement;
    expect(titleField.value).toBe('GitHub');
    await fireEvent.input(titleField, { target: { value: 'GitHub work' } });
    await fireEvent.click(getByText('Save'));
    await vi.waitFor(() => expect(api.UpdateVaultEntry).toHaveBeenCalledWith('pw_1', 'GitHub work', 'me', '', '', 'keep me'));
    expect(vault.entries[0].password).toBe('old-secret');
    await vi.waitFor(() => expect(container.textContent).toContain('GitHub work'));

    await fireEvent.input(getByPlaceholderText('Search vault...'), { target: { value: 'mail' } });
    await vi.waitFor(() => expect(container.querySelectorAll('.card')).toHaveLength(1));
    expect(api.SearchVault).toHaveBeenCalledWith('mail');
    expect(container.querySelector('[data-testid=vault-count]')?.textContent).toBe('2 passwords');
    await fireEvent.input(getByPlaceholderText('Search vault...'), { target: { value: 'zzz' } });
    await vi.waitFor(() => expect(container.textContent).toContain('No entries match'));
  });

  it('fills the add form from the generator and shows its strength', async () => {
    Object.assign(vault, { exists: true, unlocked: true });
    const { container, getByText, getByPlaceholderText } = render(VaultView);
    await vi.waitFor(() => expect(container.textContent).toContain('0 passwords'));
    await fireEvent.click(getByText('+ Add'));
    await fireEvent.click(getByText('Generate'));
    await vi.waitFor(() => expect((getByPlaceholderText('Password') as HTMLInputElement).value).toBe('Gen3rated!Pass#word20'));
    expect(api.GeneratePass).toHaveBeenCalledWith(20, true);
    expect((getByPlaceholderText('Password') as HTMLInputElement).type).toBe('text');
    await vi.waitFor(() => expect(container.querySelector('[data-testid=vault-strength]')?.textContent).toContain('strong'));
  });

  it('speaks the page language', async () => {
    page.lang = 'fr';
    try {
      const { container } = render(VaultView);
      await vi.waitFor(() => expect(container.querySelector('.master')?.getAttribute('placeholder')).toBe('Choisissez un mot de passe maître...'));
      expect(container.textContent).toContain('au moins 12 caractères');
    } finally {
      page.lang = 'en';
    }
  });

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
    await vi.waitFor(() => expect(container.textContent).toContain('1 password'));
    expect(container.querySelector('[data-testid=vault-count]')?.textContent).toBe('1 password');
    expect(api.AddVaultEntry).toHaveBeenCalledWith('GitHub', '', 's3cret', '', '');
    expect(container.textContent).not.toContain('s3cret');
    await fireEvent.click(container.querySelector('[title="Copy password"]')!);
    await vi.waitFor(() => expect(api.PasteClipboardEntry).toHaveBeenCalledWith('s3cret'));
    expect(api.GetVaultPassword).toHaveBeenCalledWith('pw_0');
    expect(page.toast).toBe('✓ Password copied');
  });
});
