// Pure rules of the settings, help and about views.

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);

/** The combination a key press on the hot-key button records, or null when it records none:
 *  the held modifiers (Ctrl, Alt, Shift in that order) and the key. A press of a modifier alone
 *  records nothing, so holding Ctrl then Shift on the way to Ctrl+Shift+K never sends "Ctrl+Shift";
 *  a key without a modifier is one word and is ignored too. */
export function recordHotkey(e: KeyPress): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const words: string[] = [];
  if (e.ctrlKey) words.push('Ctrl');
  if (e.altKey) words.push('Alt');
  if (e.shiftKey) words.push('Shift');
  if (e.key === ' ' || e.key === 'Spacebar') words.push('Space');
  else if (Array.from(e.key).length === 1) words.push(e.key.toUpperCase());
  else if (e.key && e.key !== 'Unidentified' && e.key !== 'Dead') words.push(e.key);
  else return null;
  return words.length >= 2 ? words.join('+') : null;
}

/** The root an entry of the drive list stands for: a drive letter root is its first three
 *  characters ("D:\ (Data)" is D:\); a longer root (a folder on Linux) is the entry without
 *  its " (label)" tail. */
export function driveKey(entry: string, known: readonly string[] = []): string {
  const e = String(entry ?? '');
  if (/^[A-Za-z]:[\\/]/.test(e)) return e.slice(0, 3);
  if (known.includes(e)) return e;
  const m = /^(.+?) \([^()]*\)$/.exec(e);
  return m ? m[1] : e;
}

/** `list` with `id` present or absent, keeping the order of the others (present ids are appended). */
export function withMember(list: readonly string[] | null | undefined, id: string, present: boolean): string[] {
  const rest = (list ?? []).filter((x) => x !== id);
  return present ? [...rest, id] : rest;
}

/** Release notes as bullet lines: headings and checksum lines dropped, list marks taken off. */
export function noteLines(notes: string | null | undefined): string[] {
  const text = String(notes ?? '')
    .replace(/^#{1,2}\s.*$/gm, '')
    .replace(/SHA256:.*$/gm, '')
    .trim();
  return text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== '')
    .map((l) => l.replace(/^[-*•]\s*/, ''))
    .filter((l) => l !== '')
    .map((l) => '• ' + l);
}

/** The query a help row puts into the search box: its first " / " alternative as shown, or null
 *  for rows that are key combinations. */
export function helpQuery(command: string): string | null {
  // " / " separates alternatives; a slash inside one (a URL, a pattern) belongs to it.
  const head = String(command ?? '').split(/\s\/\s/)[0].trim();
  // Shortcut rows name keys, not a query.
  if (!head || /^(ctrl|alt|shift|win|meta|cmd)\+/i.test(head)) return null;
  return head;
}

/** Whether the page runs on Windows (texts naming Windows have a desktop variant elsewhere). */
export function onWindows(userAgent: string = globalThis.navigator?.userAgent ?? ''): boolean {
  return /Windows/i.test(userAgent);
}

/** Texts that name "Windows" name the desktop on other systems. */
export function forDesktop(text: string, userAgent: string = globalThis.navigator?.userAgent ?? ''): string {
  return /Windows/i.test(userAgent) ? text : text.replace(/\bon Windows\b/g, 'on your desktop').replace(/\bWindows\b/g, 'the desktop');
}
