// The one shared page state and its operations; every view reads and changes it here.
import type { PluginTab } from './plugins';
import type { Item, QuickAction, Settings } from './types';
import { textTable } from './i18n';
import type { Mode } from './views';
import { LockVault, UpdateSettings } from './bridge';

export type MenuKind = 'search' | 'clip' | 'note';
export interface MenuRequest {
  x: number;
  y: number;
  kind: MenuKind;
  item?: Item;
  clip?: import('./types').ClipboardEntry;
  note?: import('./types').Note;
  /** Opened from the keyboard: the menu takes the focus. */
  keyboard?: boolean;
  /** Called after an entry changed the list the menu was opened from. */
  onChange?: () => void;
}

export function logFailure(what: string, e: unknown) {
  console.error(`${what} failed:`, e instanceof Error ? e.message : e);
}

class PageState {
  mode = $state<Mode>('search');
  query = $state('');
  selected = $state(0);
  results = $state.raw<Item[]>([]);
  /** The file index's first walk is running (no walk has ever finished): an empty answer says so. */
  filesIndexing = $state(false);
  placeholder = $state('Search...');
  darkMode = $state(true);
  lang = $state('en');
  t = $derived(textTable(this.lang));
  pluginTabs = $state.raw<PluginTab[]>([]);
  quickActions = $state.raw<QuickAction[]>([]);
  copyFeedback = $state(false);
  toast = $state('');
  showOnboarding = $state(false);
  onboardingStep = $state(0);
  authEmail = $state('');
  settings = $state.raw<Settings | null>(null);
  menu = $state.raw<MenuRequest | null>(null);
  /** Id of the note the notes view edits, or empty. */
  editingNote = $state('');
  /** Row count of the list on screen, for the arrow keys' bounds. */
  listLength = $state(0);

  /** Set by the search bar: focuses the box (and puts the caret at the end). */
  focusSearch: () => void = () => {};
  /** Set by the search bar: selects the box's whole text. */
  selectQuery: () => void = () => {};
  /** Set by the shell: puts the keyboard into the view just switched to. */
  focusView: () => void = () => setTimeout(() => this.focusSearch(), 0);

  private toastTimer: ReturnType<typeof setTimeout> | undefined;
  private feedbackTimer: ReturnType<typeof setTimeout> | undefined;

  setQuery(q: string) {
    this.query = q;
  }
  setSelected(i: number) {
    this.selected = i;
  }
  setResults(items: Item[]) {
    this.results = items;
  }
  setDarkMode(d: boolean) {
    this.darkMode = d;
  }
  setLang(l: string) {
    this.lang = l;
  }
  setQuickActions(q: QuickAction[]) {
    this.quickActions = q;
  }
  setShowOnboarding(v: boolean) {
    this.showOnboarding = v;
  }
  setOnboardingStep(n: number) {
    this.onboardingStep = n;
  }
  updateSettings(s: Settings) {
    this.settings = s;
  }
  /** Changes only the given fields, applied by the back end to its latest record (so nothing
   *  changed since this page read its copy is reverted); the saved record becomes the page's.
   *  The page's copy shows the change at once and goes back when the save fails. */
  async changeSettings(changes: Partial<Settings>): Promise<Settings> {
    const before = this.settings;
    if (before) this.settings = { ...before, ...changes };
    try {
      const saved = await UpdateSettings(changes);
      this.settings = saved;
      return saved;
    } catch (e) {
      if (this.settings !== before && before) this.settings = { ...this.settings!, ...pick(before, changes) };
      throw e;
    }
  }

  switchMode(mode: Mode) {
    if (mode !== 'vault') LockVault().catch((e) => logFailure('LockVault', e));
    this.mode = mode;
    this.query = '';
    this.selected = 0;
    this.focusView();
  }

  showToast(text: string, ms = 1500) {
    this.toast = text;
    clearTimeout(this.toastTimer);
    this.toastTimer = setTimeout(() => (this.toast = ''), ms);
  }

  setCopyFeedback(on = true, ms = 1500) {
    this.copyFeedback = on;
    clearTimeout(this.feedbackTimer);
    if (on) this.feedbackTimer = setTimeout(() => (this.copyFeedback = false), ms);
  }

  openMenu(req: MenuRequest) {
    this.menu = req;
  }
  closeMenu() {
    if (this.menu === null) return;
    this.menu = null;
    // The keyboard goes back to the box, where the list keys work.
    if (this.mode === 'search') setTimeout(() => this.focusSearch(), 0);
  }

  /** Puts text into the search box and focuses it after `delay` ms. */
  fillSearch(text: string, delay = 10) {
    this.query = text;
    setTimeout(() => this.focusSearch(), delay);
  }
}

// The fields of `from` named in `keys`.
function pick(from: Settings, keys: Partial<Settings>): Partial<Settings> {
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(keys)) out[k] = (from as unknown as Record<string, unknown>)[k];
  return out as Partial<Settings>;
}

export const page = new PageState();
