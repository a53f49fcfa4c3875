// What picking an item does, by its kind.
import type { Item } from './types';
import { page, logFailure } from './state.svelte';
import { isFailureRow } from './tables';
import { isActionView } from './views';
import { itemKind, type ItemKind } from './kinds';
import * as api from './bridge';

/** Sanitised copy of an item as the back end reads it. */
function plainItem(item: Item): Item {
  const out: Item = {
    name: String(item.name ?? ''),
    desc: String(item.desc ?? ''),
    path: String(item.path ?? ''),
    icon: String(item.icon ?? ''),
    category: String(item.category ?? ''),
  };
  if (item.extra) out.extra = String(item.extra);
  if (item.iconData) out.iconData = String(item.iconData);
  return out;
}

/** What choosing the item does, by its kind (the generated table in kinds.ts): the page acts on
 *  some kinds itself, the back end's Launch on the rest, and the kind says what follows. */
export async function launchItem(item: Item): Promise<void> {
  const kind = itemKind(item?.category);
  const path = String(item?.path ?? '');
  if (isFailureRow(item) || kind.activation === 'inert') return;
  try {
    if (kind.onPage && !launchedFromPage(kind, path)) {
      await actOnPage(kind, item, path);
      return;
    }
    const query = page.query;
    if (query !== '') await api.AddSearchHistory(query);
    let copied: boolean;
    try {
      // The back end says whether it set the clipboard: "copied" is shown only then.
      copied = (await api.Launch(plainItem(item)))?.copied === true;
    } catch (e) {
      // Without a clipboard of its own (a browser in serve mode) the page copies the text itself.
      const text = copiedText(kind, item);
      if (!text || !(await browserCopy(text))) {
        // A command that could not run says so and leaves the window where it is.
        logFailure(`launch of ${kind.category || 'item'}`, e);
        page.showToast(`✗ ${e instanceof Error ? e.message : String(e)}`, 3000);
        return;
      }
      copied = true;
    }
    await afterLaunch(kind, path, copied);
  } catch (e) {
    logFailure(`launch of ${kind.category || 'item'}`, e);
  }
}

/** An action item that adds a snippet is the back end's, though actions are the page's. */
function launchedFromPage(kind: ItemKind, path: string): boolean {
  return kind.activation === 'view' && path.startsWith('snip_add:');
}

async function actOnPage(kind: ItemKind, item: Item, path: string): Promise<void> {
  switch (kind.activation) {
    case 'fillName':
      page.fillSearch(String(item.name ?? ''), 10);
      return;
    case 'fillQuery':
      page.fillSearch(path, 10);
      return;
    case 'view':
      if (isActionView(path)) page.switchMode(path);
      else if (path === 'plugins_folder') await api.OpenPluginsFolder();
      else if (path === 'colorpicker') await pickScreenColor();
      return;
    case 'askAi':
      page.query = '';
      page.switchMode('ai');
      setTimeout(() => window.dispatchEvent(new CustomEvent('tulvo-ai-ask', { detail: path })), 500);
      return;
    case 'copyGif':
      try {
        await api.PasteClipboardEntry(path);
      } catch (e) {
        if (!(await browserCopy(path))) throw e;
      }
      page.showToast(page.t.ui.a_gif, 1500);
      page.setCopyFeedback(true, 1500);
      return;
    default:
      // Loading rows are replaced before they can be chosen.
      return;
  }
}

/** The text Launch copies for a copying kind; empty for the others. */
function copiedText(kind: ItemKind, item: Item): string {
  const name = String(item.name ?? '');
  if (kind.activation === 'copy') return String(item.path ?? '') || name;
  if (kind.activation === 'copyName') return name;
  return '';
}

async function afterLaunch(kind: ItemKind, path: string, copied: boolean): Promise<void> {
  switch (kind.feedback) {
    case 'noteSaved':
      page.query = '';
      page.showToast(page.t.ui.v_noteSaved, 2000);
      return;
    case 'timerStarted':
      page.query = '';
      // A running timer's row (its id as path) starts nothing.
      if (path.startsWith('remind:')) page.showToast(page.t.ui.a_reminderSet, 2000);
      else if (/^\d+\|/.test(path)) page.showToast(page.t.ui.a_timerStarted, 2000);
      return;
    case 'refresh':
      page.showToast(page.t.ui.a_killed);
      try {
        const again = await api.Search(page.query, page.lang);
        page.results = Array.isArray(again) ? again : [];
      } catch (e) {
        logFailure('Search', e);
        page.results = [];
      }
      page.selected = 0;
      return;
    case 'copied':
      if (!copied) return;
      page.showToast(page.t.ui.a_copied);
      page.setCopyFeedback(true, 1500);
      return;
    case 'hide':
    case 'none':
      await api.Hide();
      return;
  }
}

/** The browser's own clipboard, for when the back end has none. */
async function browserCopy(text: string): Promise<boolean> {
  try {
    if (!globalThis.navigator?.clipboard?.writeText) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch (e) {
    logFailure('navigator.clipboard', e);
    return false;
  }
}

/** Copies text through the back end (else the browser) and shows the copy feedback. */
export async function copyText(text: string, toast?: string): Promise<boolean> {
  try {
    try {
      await api.PasteClipboardEntry(text);
    } catch (e) {
      if (!(await browserCopy(text))) throw e;
    }
    if (toast) page.showToast(toast);
    page.setCopyFeedback(true, 1500);
    return true;
  } catch (e) {
    logFailure('PasteClipboardEntry', e);
    return false;
  }
}

/** Picks a colour on the screen, copies it and searches it (its formats show). */
export async function pickScreenColor(): Promise<void> {
  let color: string;
  try {
    color = await api.PickScreenColor();
  } catch (e) {
    logFailure('PickScreenColor', e);
    return;
  }
  if (!color) return;
  const copied = await copyText(color);
  page.showToast(copied ? '✓ ' + color + ' copied' : color);
  page.switchMode('search');
  setTimeout(() => (page.query = color), 100);
}
