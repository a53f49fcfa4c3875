// Fixed tables and small pure rules of the launcher page.
import type { Item } from './types';
import { TAB_IDS } from './views';
import { isCategory, type Category } from './kinds';

/** The header of every kind of item (the page's texts `search.group_<kind>` translate them). */
const KIND_LABELS: Record<Category, string> = {
  app: 'Applications', file: 'Files', web: 'Web', calc: 'Calculator', color: 'Color', emoji: 'Emoji',
  define: 'Dictionary', convert: 'Conversion', network: 'Network', sysinfo: 'System Info', note: 'Notes',
  note_create: 'Notes', timer: 'Timer', plugin: 'Plugins', plugin_missing: 'Plugins', system: 'System',
  window: 'Window Management', process: 'Processes', action: 'Views', screenshot_full: 'Screenshot',
  screenshot_snip: 'Screenshot', hint: 'Try', history: 'RECENT', ai: 'AI', gif: 'GIFs', gif_loading: 'GIFs',
  weather_loading: 'Weather', gif_error: 'GIFs', weather_error: 'Weather', currency_error: 'Currency',
  notice: 'System Info',
};

/**
 * Copied answers all carry the kind "calc"; the tool that made one is told by its icon, so a
 * translation or the weather is not drawn as a sum. Only sums and conversions are cards.
 */
const ANSWER_GROUPS: Record<string, { group: string; label: string }> = {
  calc: { group: 'calc', label: 'Calculator' },
  convert: { group: 'convert', label: 'Conversion' },
  translate: { group: 'translate', label: 'Translation' },
  web: { group: 'weather', label: 'Weather' },
  '🕐': { group: 'date', label: 'Date & Time' },
  '📅': { group: 'date', label: 'Date & Time' },
  '🆔': { group: 'text', label: 'Text & Encoding' },
  '📊': { group: 'text', label: 'Text & Encoding' },
  '🔤': { group: 'text', label: 'Text & Encoding' },
  '🔢': { group: 'text', label: 'Text & Encoding' },
  '#️⃣': { group: 'text', label: 'Text & Encoding' },
  '🔗': { group: 'text', label: 'Text & Encoding' },
  '📦': { group: 'text', label: 'Text & Encoding' },
  system: { group: 'password', label: 'Passwords' },
  '📌': { group: 'pins', label: 'Pinned' },
  '🌐': { group: 'http', label: 'HTTP' },
};
const OTHER_ANSWER = { group: 'answer', label: 'Answers' };
/** Kinds some tools answer that the kinds table leaves to the page (hidden with their tabs). */
const MORE_LABELS: Record<string, string> = { reminder: 'Reminders', brightness: 'Brightness', snippet: 'Snippets' };

/** The group of an item: its kind, or for a copied answer the tool that made it. */
export function displayGroup(item: { category?: string; icon?: string }): string {
  const c = String(item?.category ?? '');
  // A notice (a row with nothing to copy) sits with the information rows of its tool.
  if (c === 'notice') return 'sysinfo';
  if (c !== 'calc') return c;
  const icon = String(item?.icon ?? '');
  return (Object.hasOwn(ANSWER_GROUPS, icon) ? ANSWER_GROUPS[icon] : OTHER_ANSWER).group;
}

/** Whether the item is drawn as an answer card (expression, arrow, result). */
export function isAnswerCard(item: Item): boolean {
  const g = displayGroup(item);
  return item?.category === 'calc' && (g === 'calc' || g === 'convert') && !isFailureRow(item);
}

function englishLabel(group: string): string | undefined {
  if (isCategory(group)) return KIND_LABELS[group];
  if (Object.hasOwn(MORE_LABELS, group)) return MORE_LABELS[group];
  return [...Object.values(ANSWER_GROUPS), OTHER_ANSWER].find((a) => a.group === group)?.label;
}

/** Every group the page names itself: the kinds, the answer groups and the extra kinds. */
export const GROUP_KEYS: readonly string[] = [
  ...new Set([...Object.keys(KIND_LABELS), ...Object.keys(MORE_LABELS), ...Object.values(ANSWER_GROUPS).map((a) => a.group), OTHER_ANSWER.group]),
];

/** The header of a group; `texts` (the page's search texts) translates it. A kind nobody
 *  names (a plugin's own) reads as a word, never as a raw key. */
export function groupLabel(group: string, texts?: Record<string, string>): string {
  const c = String(group ?? '');
  const en = englishLabel(c);
  if (en !== undefined) return texts?.['group_' + c] || en;
  const word = c.replace(/_+/g, ' ').trim();
  return word ? word.charAt(0).toUpperCase() + word.slice(1) : '';
}

const ROW_GLYPHS: Record<string, string> = {
  app: '◆', lock: '⊘', sleep: '◑', power: '⏻', restart: '↻', system: '▣', settings: '⚙',
  trash: '⊗', calc: '∑', web: '◎', clipboard: '▤', window: '⊞', file: '▫', folder: '▪',
  pdf: '▫', doc: '▫', sheet: '▦', slide: '▫', image: '▣', video: '▶', audio: '♫',
  archive: '▥', code: '⟨⟩', config: '⚙', text: '▫', color: '◈', convert: '⇄', timer: '◔',
  cpu: '▣', memory: '▥', disk: '◉', emoji: '☺', book: '▤', network: '◎', note: '▫',
  pin: '◆', screenshot: '▣', translate: '◎', process: '⚙', history: '◔',
};

export function rowGlyph(icon: string): string {
  const k = String(icon ?? '');
  if (Object.hasOwn(ROW_GLYPHS, k)) return ROW_GLYPHS[k];
  return isEmojiIcon(k) ? k : '⚡';
}

/** An icon written as an emoji (a plugin's "🔧"): shown as written, not looked up as a key. */
export function isEmojiIcon(icon: string): boolean {
  const s = String(icon ?? '');
  if (s === '' || [...s].length > 8 || /[A-Za-z]/.test(s)) return false;
  return /\p{Extended_Pictographic}|\p{Regional_Indicator}|\u20e3/u.test(s);
}

const HINTS: Record<string, string> = {
  app: 'Open', web: 'Open', action: 'Open', file: 'Open',
  calc: 'Copy', color: 'Copy', convert: 'Copy', emoji: 'Copy', define: 'Copy',
  system: 'Run', process: 'Kill', window: 'Focus', timer: 'Start', note_create: 'Save',
  screenshot_full: 'Capture', screenshot_snip: 'Capture', weather_loading: '...',
};

/** The hint shown on the highlighted row, with its Enter glyph; `texts` translates the verb.
 *  Empty for a notice, which Enter does nothing on. */
export function actionHint(category: string, texts?: Record<string, string>): string {
  const c = String(category ?? '');
  if (c === 'notice') return '';
  const en = Object.hasOwn(HINTS, c) ? HINTS[c] : 'Enter';
  const local = en === '...' ? en : texts?.['hint_' + en.toLowerCase()];
  return (local || en) + ' ↵';
}

export interface Group {
  category: string;
  label: string;
  entries: { item: Item; index: number }[];
}

/** Groups in first-occurrence order; each entry keeps its index in the returned list. */
export function groupResults(items: Item[], texts?: Record<string, string>): Group[] {
  const groups: Group[] = [];
  const byCat = new Map<string, Group>();
  items.forEach((item, index) => {
    const cat = displayGroup(item);
    let g = byCat.get(cat);
    if (!g) {
      g = { category: cat, label: groupLabel(cat, texts), entries: [] };
      byCat.set(cat, g);
      groups.push(g);
    }
    g.entries.push({ item, index });
  });
  return groups;
}

/** The visual order of the rows: what ArrowDown walks through is the returned order. */
export function clampIndex(i: number, length: number): number {
  if (length <= 0) return 0;
  return Math.max(0, Math.min(length - 1, i));
}

export const PLACEHOLDERS: readonly string[] = [
  'timer 5m coffee break ☕', 'g how to cook spaghetti 🍝', '1337 usd to eur', 'de i love zelda!',
  '#ff6b35', 'define serendipity', ':rocket', 'ps chrome', '42 * 1337', 'ru hello world!',
  'yt lofi hip hop radio', '100 kg to lbs', 'timer 25m pomodoro 🍅', 'gh svelte', '37.5 c to f',
  'so how to center a div', 'es where is the library?', 'note buy milk 🥛', 'ja good morning!',
  '25.5 cm to inches', 'w mechanical keyboards', 'fr the cake is a lie', 'rgb(3, 169, 252)',
  'npm lodash', 'ip', '9.81 * 73', 'it to be or not to be', 'timer 2h deep work 🧠', 'wr Tokyo',
  'wr London', 'zh cats are cool', 'r rust programming', 'define ephemeral', ':thumbsup', 'sys',
];

/** Sample queries still useful with these tabs hidden. */
export function placeholderPool(hiddenTabs: readonly string[] | null | undefined): string[] {
  const hidden = new Set(hiddenTabs ?? []);
  return PLACEHOLDERS.filter((p) => {
    const l = p.toLowerCase();
    if (hidden.has('timers') && l.startsWith('timer')) return false;
    if (hidden.has('notes') && l.startsWith('note')) return false;
    if (hidden.has('emoji') && l.startsWith(':')) return false;
    return true;
  });
}

export function pickPlaceholder(
  hiddenTabs: readonly string[] | null | undefined,
  random: () => number = Math.random,
): string {
  const pool = placeholderPool(hiddenTabs);
  if (pool.length === 0) return 'Search...';
  return pool[Math.min(pool.length - 1, Math.floor(random() * pool.length))];
}

const HIDDEN_CATEGORIES: Record<string, string[]> = {
  notes: ['note_create', 'note'],
  emoji: ['emoji'],
  timers: ['timer'],
  reminders: ['reminder'],
  brightness: ['brightness'],
};

/** Drops items whose category belongs to a hidden tab. */
export function filterHiddenItems(items: Item[], hiddenTabs: readonly string[] | null | undefined): Item[] {
  const drop = new Set<string>();
  for (const t of hiddenTabs ?? []) for (const c of HIDDEN_CATEGORIES[t] ?? []) drop.add(c);
  if (drop.size === 0) return items;
  return items.filter((i) => !drop.has(String(i?.category ?? '')));
}

// Queries the back end answers from a web service: each keystroke would be a request, so
// typing pauses first. Everything else is answered locally in well under a millisecond.
// The currency codes and translation prefixes are the back end's (src/tools/currency.cpp,
// translate.cpp): a unit conversion ("10 kg to lb") is local and goes at once.
const CURRENCY_CODES =
  'usd|eur|gbp|jpy|chf|cad|aud|nzd|cny|hkd|sgd|sek|nok|dkk|krw|inr|rub|brl|zar|mxn|pln|thb|try|twd|' +
  'czk|huf|ils|php|idr|myr|aed|sar|gel|uah|kzt|azn|amd|byn|uzs|btc|eth';
const TRANSLATE_PREFIXES = 'en|ru|de|es|fr|it|ja|zh|ko|pt|ar|tr|pl|nl|sv|uk|ka|hi|th|vi';
const NETWORK_QUERY = [
  /^(weather|wr|define|tr|trans|translate|gif|ai|ask|dns|ping)\s/i,
  /^(get|post|put|delete|head|patch)\s+\S/i,
  new RegExp(`^\\d[\\d.,]*\\s*(${CURRENCY_CODES})\\s+(to|in)\\s+(${CURRENCY_CODES})$`, 'i'),
  new RegExp(`^(${TRANSLATE_PREFIXES})\\s+\\S`, 'i'), // de i love zelda
  // "hello in french": text, not a number with a unit, ending in a language word.
  /^[^\d\s].*\s(to|in)\s+[a-z\u00c0-\u024f\u0400-\u04ff\u3040-\u30ff\u4e00-\u9fff]+$/i,
];
// Local phrases that end like a translation ("remind me to call", "in 5m to leave").
const LOCAL_PHRASE = /^(remind|reminder|rem|in|after|timer|note|kill|ps|open|o)\s/i;

/** Milliseconds to wait before searching: phrases for a web service pause, the rest goes at once. */
export function searchDelay(query: string): number {
  if (query.length <= 2 || !/\s/.test(query)) return 0;
  const q = query.trim();
  if (LOCAL_PHRASE.test(q)) return 0;
  return NETWORK_QUERY.some((re) => re.test(q)) ? 300 : 0;
}

export type TabId = (typeof TAB_IDS)[number];

export function isTabId(id: string): id is TabId {
  return (TAB_IDS as readonly string[]).includes(id);
}

/** Tab ids in bar order: the saved order first, then missing built-ins, hidden ones left out. */
export function visibleTabs(
  tabOrder: readonly string[] | null | undefined,
  hiddenTabs: readonly string[] | null | undefined,
): TabId[] {
  const hidden = new Set(hiddenTabs ?? []);
  const out: TabId[] = [];
  for (const id of tabOrder ?? []) if (isTabId(id) && !out.includes(id)) out.push(id);
  for (const id of TAB_IDS) if (!out.includes(id)) out.push(id);
  return out.filter((id) => !hidden.has(id));
}

/**
 * The tab order after dropping `dragged` onto `target`: the visible ids with the dragged one
 * moved to the target's place, then the hidden ids. Null when nothing changes.
 */
export function reorderTabs(
  visible: readonly string[],
  hiddenTabs: readonly string[] | null | undefined,
  dragged: string,
  target: string,
): string[] | null {
  const from = visible.indexOf(dragged);
  const to = visible.indexOf(target);
  if (from < 0 || to < 0 || from === to) return null;
  const next = visible.slice();
  next.splice(from, 1);
  next.splice(to, 0, dragged);
  const hidden = (hiddenTabs ?? []).filter((h) => isTabId(h) && !next.includes(h));
  return [...next, ...hidden];
}

/** A tool's failure answer ("Unknown timezone", a request that failed): shown as a row that says
 *  what failed, never as an answer to copy. */
export function isFailureRow(item: { icon?: string; category?: string }): boolean {
  return item?.icon === '❌' || String(item?.category ?? '').endsWith('_error');
}

/** Chip caption: names longer than 18 characters are cut to 17 and an ellipsis. */
export function chipName(name: string): string {
  const chars = Array.from(String(name ?? ''));
  return chars.length > 18 ? chars.slice(0, 17).join('') + '…' : chars.join('');
}

const CLIP_GLYPHS: Record<string, string> = {
  image: '🖼️', link: '🔗', color: '🎨', code: '💻', file: '📁', music: '🎵', video: '🎬',
};
export function clipGlyph(category: string): string {
  const c = String(category ?? '');
  return Object.hasOwn(CLIP_GLYPHS, c) ? CLIP_GLYPHS[c] : '📄';
}

const RECENT_GLYPHS: Record<string, string> = {
  folder: '📁', image: '🖼', video: '🎬', audio: '🎵', archive: '📦', code: '💻',
};
export function recentGlyph(icon: string): string {
  const c = String(icon ?? '');
  return Object.hasOwn(RECENT_GLYPHS, c) ? RECENT_GLYPHS[c] : '📄';
}

/** Text that points at an animated image: a .gif/.webp address or a GIF service link. */
export function isGifLike(content: string): boolean {
  const t = String(content ?? '').trim().toLowerCase();
  if (/\.(gif|webp)(\?.*)?$/.test(t)) return true;
  return t.includes('tenor.com') || t.includes('giphy.com');
}

/** Menu position kept inside the window. */
export function clampMenu(x: number, y: number, width: number, height: number): { x: number; y: number } {
  return { x: Math.max(0, Math.min(x, width - 200)), y: Math.max(0, Math.min(y, height - 150)) };
}

const VIEW_WORDS: { words: ReadonlySet<string>; item: Item }[] = [
  {
    words: new Set(['vault', 'passwords', 'password vault']),
    item: { name: 'Password Vault', desc: 'Stored logins, locked with your master password', path: 'vault', icon: '🔐', category: 'action' },
  },
  {
    words: new Set(['snippets', 'snippet', 'text snippets']),
    item: { name: 'Snippets', desc: 'Saved texts: create, edit and copy them', path: 'snippets', icon: 'clipboard', category: 'action' },
  },
];
/** The ways in from the search to views the dispatcher does not offer: their words put the
 *  view's action item first. */
export function withVaultItem(query: string, items: Item[]): Item[] {
  const q = String(query ?? '').trim().toLowerCase();
  const hit = VIEW_WORDS.find((v) => v.words.has(q));
  if (!hit) return items;
  if (items.some((i) => i?.category === 'action' && i?.path === hit.item.path)) return items;
  return [{ ...hit.item }, ...items];
}
