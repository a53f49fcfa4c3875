import { describe, expect, it } from 'vitest';
import {
  base64Size, clockText, cutNote, groupThousands, listTimeText, minutesSeconds, sizeText, timerProgress,
} from '../src/lib/format';

describe('size text', () => {
  it.each([
    [0, ''], [undefined, ''], [-5, ''], [1, '1 B'], [1023, '1023 B'], [1024, '1 KB'], [1536, '2 KB'],
    [1048575, '1024 KB'], [1048576, '1.0 MB'], [5.25 * 1048576, '5.3 MB'], [1073741824, '1.0 GB'],
    [2.5 * 1073741824, '2.5 GB'],
  ])('%s bytes → %j', (n, out) => expect(sizeText(n as number)).toBe(out));

  it('estimates image size from base64 and groups thousands', () => {
    expect(base64Size('a'.repeat(10))).toBe(8);
    expect(groupThousands(1234567)).toBe('1,234,567');
    expect(groupThousands(999)).toBe('999');
  });
});

describe('time texts', () => {
  const now = new Date(2026, 11, 18, 15, 0, 0);
  it('shows today as HH:MM and older days as month and day', () => {
    expect(listTimeText(new Date(2026, 11, 18, 9, 5).getTime() / 1000, now)).toBe('09:05');
    expect(listTimeText(new Date(2026, 10, 3, 9, 5).getTime() / 1000, now)).toBe('Nov 3');
    expect(listTimeText(new Date(2025, 11, 18, 9, 5).getTime() / 1000, now)).toBe('Dec 18');
    expect(clockText(new Date(2026, 0, 1, 7, 30).getTime() / 1000)).toBe('07:30');
  });
  it.each([
    [125, '2:05'], [5, '0:05'], [0, '0:00'], [3600, '60:00'], [-3, '0:00'], [59.9, '0:59'],
  ])('%s seconds remaining → %s', (s, out) => expect(minutesSeconds(s)).toBe(out));

  it.each([
    [300, 75, 75], [300, 300, 0], [0, 0, 100], [60, 0, 100], [10, 20, 0],
  ])('bar of duration %s with %s remaining is %s%%', (d, r, p) => expect(timerProgress(d, r)).toBe(p));
});

describe('note cutting', () => {
  it.each([
    ['a'.repeat(80), 'a'.repeat(80)],
    ['a'.repeat(81), 'a'.repeat(80) + '…'],
    ['😀'.repeat(81), '😀'.repeat(80) + '…'],
    ['', ''],
  ])('cuts at 80 characters', (input, out) => expect(cutNote(input)).toBe(out));
});
