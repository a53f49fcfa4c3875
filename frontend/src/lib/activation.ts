// What picking an item does, by its category.
import type { Item } from './types';
import { page, logFailure } from './state.svelte';
import { COPY_FEEDBACK_CATEGORIES, isFailureRow, isViewAction } from './tables';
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

export async function launchItem(item: Item): Promise<void> {
  const cat = String(item?.category ?? '');
  const path = String(item?.path ?? '');
  if (isFailureRow(item)) return;
  try {
    switch (cat) {
      case 'hint':
        page.fillSearch(String(item.name ?? ''), 10);
        return;
      case 'action':
        if (isViewAction(path)) page.switchMode(path);
        else if (path === 'plugins_folder') await api.OpenPluginsFolder();
        return;
      case 'history':
        page.fillSearch(path, 10);
        return;
      case 'ai':
        page.query = '';
        page.switchMode('ai');
        setTimeout(() => window.dispatchEvent(new CustomEvent('tulvo-ai-ask', { detail: path })), 500);
        return;
      case 'gif':
        try {
          await api.PasteClipboardEntry(path);
        } catch (e) {
          if (!(await browserCopy(path))) throw e;
        }
        page.showToast(page.t.ui.a_gif, 1500);
        page.setCopyFeedback(true, 1500);
        return;
    }
    const query = page.query;
    if (query !== '') await api.AddSearchHistory(query);
    try {
      await api.Launch(plainItem(item));
    } catch (e) {
      // Without a clipboard of its own (a browser in serve mode) the page copies the text itself.
      const text = PLAIN_COPY.has(cat) ? path || String(item.name ?? '') : '';
      if (!text || !(await browserCopy(text))) {
        // A command that could not run says so and leaves the window where it is.
        logFailure(`launch of ${cat || 'item'}`, e);
        page.showToast(`✗ ${e instanceof Error ? e.message : String(e)}`, 3000);
        return;
      }
    }
    if (cat === 'note_create') {
      page.query = '';
      page.showToast(page.t.ui.v_noteSaved, 2000);
    } else if (cat === 'timer') {
      page.query = '';
      page.showToast(path.startsWith('remind:') ? page.t.ui.a_reminderSet : page.t.ui.a_timerStarted, 2000);
    } else if (cat === 'process') {
      page.showToast(page.t.ui.a_killed);
      try {
        const again = await api.Search(page.query);
        page.results = Array.isArray(again) ? again : [];
      } catch (e) {
        logFailure('Search', e);
        page.results = [];
      }
      page.selected = 0;
    } else if (COPY_FEEDBACK_CATEGORIES.has(cat)) {
      page.showToast(page.t.ui.a_copied);
      page.setCopyFeedback(true, 1500);
    } else {
      await api.Hide();
    }
  } catch (e) {
    logFailure(`launch of ${cat || 'item'}`, e);
  }
}

// Categories whose launch copies the path (the name when the path is empty).
const PLAIN_COPY = new Set(['calc', 'color', 'emoji', 'define', 'convert', 'network']);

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
