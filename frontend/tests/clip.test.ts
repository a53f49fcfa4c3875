import { describe, expect, it } from 'vitest';
import { clipSizeFact, clipTitle } from '../src/lib/clip';
import type { ClipboardEntry } from '../src/lib/types';

const entry = (over: Partial<ClipboardEntry>): ClipboardEntry => ({
  id: 'clip_1', type: 'text', category: 'text', content: '', preview: 'preview', timestamp: 0, ...over,
});

describe('clipboard entry texts', () => {
  it.each([
    [entry({ type: 'image', category: 'image' }), 'Image'],
    [entry({ content: 'https://x.org/cat.GIF?size=small' }), 'GIF'],
    [entry({ content: 'https://tenor.com/view/abc' }), 'GIF'],
    [entry({ content: 'plain words' }), 'preview'],
  ])('title %#', (e, title) => expect(clipTitle(e)).toBe(title));

  it.each([
    [entry({ fileSize: 2048, content: 'x' }), '2 KB'],
    [entry({ type: 'image', content: 'A'.repeat(4000) }), '3 KB'],
    [entry({ content: 'a'.repeat(12345) }), '12,345 chars'],
    [entry({ content: '😀😀' }), '2 chars'],
  ])('size fact %#', (e, fact) => expect(clipSizeFact(e, 'chars')).toBe(fact));
});
