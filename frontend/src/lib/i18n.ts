// Page texts in eight languages. They live in the catalogue the back end shares (i18n/<lang>.json
// at the top of the repository): one file per language, divided into sections. The page reads
// search, clipboard, settings, extra, ui, help and languages; the back end's result texts are in
// the same files. A key missing from a table falls back to English (tests/i18n.test.ts fails on one).
import de from '../../../i18n/de.json';
import en from '../../../i18n/en.json';
import es from '../../../i18n/es.json';
import fr from '../../../i18n/fr.json';
import it from '../../../i18n/it.json';
import ja from '../../../i18n/ja.json';
import ru from '../../../i18n/ru.json';
import zh from '../../../i18n/zh.json';

export type Section = 'search' | 'clipboard' | 'settings' | 'extra' | 'ui' | 'help' | 'languages';
export type TextTable = Record<Section, Record<string, string>>;

export const LANGS = ['en', 'ru', 'de', 'es', 'fr', 'it', 'ja', 'zh'] as const;
export type Lang = (typeof LANGS)[number];
/** Each language named in itself, for the language list. */
export const LANG_NAMES: Record<Lang, string> = {
  en: 'English', ru: 'Русский', de: 'Deutsch', es: 'Español', fr: 'Français', it: 'Italiano', ja: '日本語', zh: '中文',
};

/** Every language's whole catalogue file, every section included. */
export const CATALOGUE: Record<Lang, Record<string, Record<string, string>>> = { en, ru, de, es, fr, it, ja, zh };
export const TABLES = CATALOGUE as unknown as Record<Lang, TextTable>;
const english = TABLES.en;

/** The text before and after "{code}" in `template`, for a hint with an example in code style. */
export function around(template: string): [string, string] {
  const at = template.indexOf('{code}');
  return at < 0 ? [template + ' ', ''] : [template.slice(0, at), template.slice(at + 6)];
}

/** `template` with each "{name}" replaced by its value. */
export function fill(template: string, values: Record<string, string | number>): string {
  return template.replace(/\{(\w+)\}/g, (m, k) => (Object.hasOwn(values, k) ? String(values[k]) : m));
}

/** The table of `lang` with every missing key taken from English. */
export function textTable(lang: string): TextTable {
  const t = (TABLES as Record<string, TextTable>)[lang];
  if (!t || lang === 'en') return english;
  const out = {} as TextTable;
  for (const s of Object.keys(english) as Section[]) out[s] = { ...english[s], ...(t[s] ?? {}) };
  return out;
}

/** The language in force: the setting unless empty or "auto", else the browser language. */
export function resolveLang(setting: string | null | undefined, browser: string | null | undefined): string {
  if (setting && setting !== 'auto') return setting;
  const b = String(browser ?? '').toLowerCase();
  for (const l of ['ru', 'de', 'es', 'fr', 'it', 'ja', 'zh']) if (b.startsWith(l)) return l;
  return 'en';
}
