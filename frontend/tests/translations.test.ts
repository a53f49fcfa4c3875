// Every view drawn in every language: no text of the English table may show where the
// language has its own wording.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/svelte';
import { flushSync, type Component } from 'svelte';

const answers: Record<string, unknown> = {
  VaultExists: false, IsVaultUnlocked: false, GetClipCategories: {}, RunSpeedTest: { status: 'error' },
  GetQuickActions: [], GetAuthState: null,
  GetSettings: { hotkey: 'Alt+Space', language: 'auto', tabOrder: [], hiddenTabs: [], fontSize: '', fontWeight: '' },
};
vi.mock('../src/lib/bridge', async (importOriginal) => {
  const real = await importOriginal<Record<string, unknown>>();
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(real)) out[k] = vi.fn(async () => (k in answers ? answers[k] : []));
  return out;
});

import { LANGS, TABLES } from '../src/lib/i18n';
import { page } from '../src/lib/state.svelte';
import type { Mode } from '../src/lib/views';
import SearchBar from '../src/components/SearchBar.svelte';
import Footer from '../src/components/Footer.svelte';
import TabBar from '../src/components/TabBar.svelte';
import ResultList from '../src/components/ResultList.svelte';
import ClipboardView from '../src/views/ClipboardView.svelte';
import NotesView from '../src/views/NotesView.svelte';
import TimersView from '../src/views/TimersView.svelte';
import RemindersView from '../src/views/RemindersView.svelte';
import RecentView from '../src/views/RecentView.svelte';
import PickerView from '../src/views/PickerView.svelte';
import VaultView from '../src/views/VaultView.svelte';
import SnippetsView from '../src/views/SnippetsView.svelte';
import BrightnessView from '../src/views/BrightnessView.svelte';
import SpeedTestView from '../src/views/SpeedTestView.svelte';
import SettingsView from '../src/views/SettingsView.svelte';
import AboutView from '../src/views/AboutView.svelte';
import Onboarding from '../src/views/Onboarding.svelte';
import AIChatView from '../src/views/AIChatView.svelte';

afterEach(() => {
  cleanup();
  page.lang = 'en';
  page.mode = 'search';
  page.results = [];
});

/** Texts a user reads: element texts without child elements, placeholders and tooltips. */
function shownTexts(root: HTMLElement): Set<string> {
  const out = new Set<string>();
  for (const el of root.querySelectorAll('*')) {
    for (const a of ['placeholder', 'title']) {
      const v = el.getAttribute(a);
      if (v) out.add(v.trim());
    }
    for (const n of el.childNodes) if (n.nodeType === 3 && n.textContent!.trim()) out.add(n.textContent!.trim());
  }
  return out;
}

/** English texts that `lang` words differently. */
function englishOnly(lang: string): Map<string, string> {
  const out = new Map<string, string>();
  const en = TABLES.en as Record<string, Record<string, string>>;
  const other = (TABLES as Record<string, Record<string, Record<string, string>>>)[lang];
  // Language names: the language list shows each in itself, English included.
  for (const s of Object.keys(en).filter((x) => x !== 'languages')) for (const [k, v] of Object.entries(en[s])) if (other[s][k] !== v) out.set(v, `${s}.${k}`);
  return out;
}

const views: [string, Component<any>, Record<string, unknown>?, Mode?][] = [
  ['search bar', SearchBar], ['bar in a view', SearchBar, {}, 'clipboard'], ['footer', Footer], ['tabs', TabBar],
  ['welcome', ResultList], ['clipboard', ClipboardView], ['notes', NotesView], ['timers', TimersView],
  ['reminders', RemindersView], ['recent', RecentView], ['emoji', PickerView, { kind: 'emoji' }],
  ['unicode', PickerView, { kind: 'unicode' }], ['vault', VaultView], ['snippets', SnippetsView],
  ['brightness', BrightnessView], ['speed test', SpeedTestView], ['settings', SettingsView], ['about', AboutView], ['first run', Onboarding], ['ai', AIChatView],
];

describe('translations', () => {
  it.each(LANGS.filter((l) => l !== 'en'))('every view speaks %s', async (lang) => {
    const missing: string[] = [];
    const english = englishOnly(lang);
    for (const [name, view, props, mode] of views) {
      page.lang = lang;
      page.mode = mode ?? 'search';
      page.results = name === 'footer' ? [{ name: 'x', desc: '', path: '', icon: '', category: 'app' }] : [];
      const { container, unmount } = render(view, { props: props ?? {} });
      await new Promise((r) => setTimeout(r, 20));
      flushSync();
      for (const text of shownTexts(container)) if (english.has(text)) missing.push(`${name}: "${text}" (${english.get(text)})`);
      unmount();
    }
    expect(missing).toEqual([]);
  });
});
