// Texts built from numbers and times. Numbers always use a point as decimal separator.

const GB = 1073741824;
const MB = 1048576;
const KB = 1024;

/** Size of a clipboard entry: empty for none, then B, KB (whole), MB and GB (one decimal). */
export function sizeText(bytes: number | null | undefined): string {
  const n = Number(bytes);
  if (!Number.isFinite(n) || n <= 0) return '';
  if (n >= GB) return (n / GB).toFixed(1) + ' GB';
  if (n >= MB) return (n / MB).toFixed(1) + ' MB';
  if (n >= KB) return Math.round(n / KB) + ' KB';
  return Math.round(n) + ' B';
}

/** Rough byte size of base64 text: three quarters of its length. */
export function base64Size(text: string): number {
  return Math.round((String(text ?? '').length * 3) / 4);
}

/** A whole number with comma thousands separators. */
export function groupThousands(n: number): string {
  const s = String(Math.trunc(Math.abs(n)));
  const g = s.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return n < 0 ? '-' + g : g;
}

const pad2 = (n: number) => String(n).padStart(2, '0');
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** List time of an entry: HH:MM for today, else "Mon D". */
export function listTimeText(seconds: number, now: Date = new Date()): string {
  const d = new Date(Number(seconds) * 1000);
  if (Number.isNaN(d.getTime())) return '';
  const today =
    d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
  if (today) return pad2(d.getHours()) + ':' + pad2(d.getMinutes());
  return MONTHS[d.getMonth()] + ' ' + d.getDate();
}

/** Local date and time, e.g. 2026-12-18 14:05. */
export function dateTimeText(seconds: number): string {
  const d = new Date(Number(seconds) * 1000);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

/** Local time of day, HH:MM. */
export function clockText(seconds: number): string {
  const d = new Date(Number(seconds) * 1000);
  if (Number.isNaN(d.getTime())) return '';
  return pad2(d.getHours()) + ':' + pad2(d.getMinutes());
}

/** Note text for lists: the first 80 characters and an ellipsis when longer. */
export function cutNote(content: string): string {
  const chars = Array.from(String(content ?? ''));
  return chars.length > 80 ? chars.slice(0, 80).join('') + '…' : chars.join('');
}

/** Remaining time as m:ss (minutes unpadded). */
export function minutesSeconds(remaining: number): string {
  const s = Math.max(0, Math.floor(Number(remaining) || 0));
  return Math.floor(s / 60) + ':' + pad2(s % 60);
}

/** Fill of a timer's bar in per cent; full for a zero duration. */
export function timerProgress(duration: number, remaining: number): number {
  const d = Number(duration) || 0;
  if (d <= 0) return 100;
  const p = ((d - (Number(remaining) || 0)) / d) * 100;
  return Math.max(0, Math.min(100, p));
}
