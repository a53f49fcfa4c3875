// The help page's descriptions: section "help" of the catalogue, keyed by the English text of the
// row (names of services and products stay as they are), and the translation rows, "Translate to"
// with a language name from section "languages".
import { CATALOGUE, fill } from './i18n';

type Table = Record<string, Record<string, string>>;
const english = CATALOGUE.en;

/** The code of a translation language from its English name ("German" → "de"). */
function codeOf(name: string): string | undefined {
  return Object.keys(english.languages).find((c) => english.languages[c] === name);
}

/** A help row's description in `lang`; English for texts or languages without a table. */
export function helpText(desc: string, lang: string): string {
  const table = (CATALOGUE as Record<string, Table>)[lang];
  if (!table || lang === 'en') return desc;
  if (Object.hasOwn(table.help, desc)) return table.help[desc];
  const to = /^Translate to (.+)$/.exec(desc);
  const code = to ? codeOf(to[1]) : undefined;
  if (code && table.languages[code]) return fill(table.ui.help_translateTo, { x: table.languages[code] });
  return desc;
}

/** Whether `desc` has a wording in every language (a help row's text or a translation row). */
export function hasHelpText(desc: string): boolean {
  if (Object.hasOwn(english.help, desc)) return true;
  const to = /^Translate to (.+)$/.exec(desc);
  return !!(to && codeOf(to[1]));
}
