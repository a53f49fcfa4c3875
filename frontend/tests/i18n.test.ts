import { describe, expect, it } from 'vitest';
import { LANGS, resolveLang, TABLES, textTable } from '../src/lib/i18n';

describe('text tables', () => {
  it('translates every English key in every language', () => {
    const en = TABLES.en;
    for (const lang of LANGS) {
      for (const section of Object.keys(en) as (keyof typeof en)[]) {
        for (const key of Object.keys(en[section])) {
          expect(TABLES[lang][section][key], `${lang}.${section}.${key}`).toBeTruthy();
        }
      }
    }
    expect(TABLES.de.clipboard.clear).not.toBe(TABLES.en.clipboard.clear);
  });
  it('falls back to English for missing keys and unknown languages', () => {
    expect(textTable('xx').search.noResults).toBe('No results for');
    expect(textTable('ru').search.noResults).not.toBe('No results for');
  });
  it.each([
    ['auto', 'de-DE', 'de'], ['', 'ZH-cn', 'zh'], ['auto', 'pt-BR', 'en'], ['fr', 'ru-RU', 'fr'],
    [null, undefined, 'en'], ['auto', 'ja', 'ja'],
  ])('setting %j with browser %j → %s', (s, b, out) => expect(resolveLang(s, b)).toBe(out));
});

describe('help texts', () => {
  it('has a wording for every help row in every language', async () => {
    const { HELP_GROUPS } = await import('../src/lib/helprows');
    const { HELP_LANGUAGES, HELP_TABLES, HELP_TEXTS, helpText } = await import('../src/lib/i18n_help');
    const known = (d: string) =>
      (HELP_TEXTS as readonly string[]).includes(d) ||
      (HELP_LANGUAGES as readonly string[]).includes(/^Translate to (.+)$/.exec(d)?.[1] ?? '');
    const { KEY_BINDINGS } = await import('../src/lib/keys');
    const keyText = (d: string, lang: string) => {
      const b = KEY_BINDINGS.find((k) => k.help === d);
      return b ? textTable(lang).ui['key_' + b.id] : undefined;
    };
    for (const g of HELP_GROUPS)
      for (const [, desc] of g.rows)
        for (const lang of LANGS) expect(known(desc) || !!keyText(desc, lang), `${lang}: ${desc}`).toBe(true);
    for (const lang of LANGS.filter((l) => l !== 'en')) {
      expect(HELP_TABLES[lang].texts, lang).toHaveLength(HELP_TEXTS.length);
      expect(HELP_TABLES[lang].languages, lang).toHaveLength(HELP_LANGUAGES.length);
      expect(helpText('Open settings', lang), lang).not.toBe('Open settings');
      expect(helpText('YouTube', lang), lang).toBe('YouTube');
    }
    expect(helpText('Translate to German', 'fr')).toBe('Traduire en allemand');
    expect(helpText('Translate to German', 'en')).toBe('Translate to German');
  });
});
