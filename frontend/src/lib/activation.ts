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
        await api.PasteClipboardEntry(path);
        page.showToast('✓ GIF copied!', 1500);
        page.setCopyFeedback(true, 1500);
        return;
    }
    const query = page.query;
    if (query !== '') await api.AddSearchHistory(query);
    await api.Launch(plainItem(item));
    if (cat === 'note_create') {
      page.query = '';
      page.showToast('✓ Note saved!', 2000);
    } else if (cat === 'timer') {
      page.query = '';
      page.showToast(path.startsWith('remind:') ? '✓ Reminder set!' : '✓ Timer started!', 2000);
    } else if (cat === 'process') {
      page.showToast('✓ Process terminated!');
      try {
        const again = await api.Search(page.query);
        page.results = Array.isArray(again) ? again : [];
      } catch (e) {
        logFailure('Search', e);
        page.results = [];
      }
      page.selected = 0;
    } else if (COPY_FEEDBACK_CATEGORIES.has(cat)) {
      page.showToast('✓ Copied!');
      page.setCopyFeedback(true, 1500);
    } else {
      await api.Hide();
    }
  } catch (e) {
    logFailure(`launch of ${cat || 'item'}`, e);
  }
}

/** Copies text through the back end and shows the copy feedback. */
export async function copyText(text: string, toast?: string): Promise<boolean> {
  try {
    await api.PasteClipboardEntry(text);
    if (toast) page.showToast(toast);
    page.setCopyFeedback(true, 1500);
    return true;
  } catch (e) {
    logFailure('PasteClipboardEntry', e);
    return false;
  }
}
