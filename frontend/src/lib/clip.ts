// Clipboard entry texts of the clipboard view.
import type { ClipboardEntry } from './types';
import { isGifLike } from './tables';
import { base64Size, groupThousands, sizeText } from './format';

export function clipTitle(e: ClipboardEntry): string {
  if (e.type === 'image') return 'Image';
  if (isGifLike(String(e.content ?? ''))) return 'GIF';
  return String(e.preview ?? '');
}

/** The Size fact: the stored size, else the base64 estimate for images, else the characters. */
export function clipSizeFact(e: ClipboardEntry, chars: string): string {
  if (e.fileSize) return sizeText(e.fileSize);
  if (e.type === 'image') return sizeText(base64Size(String(e.content ?? '')));
  return groupThousands(Array.from(String(e.content ?? '')).length) + ' ' + chars;
}
