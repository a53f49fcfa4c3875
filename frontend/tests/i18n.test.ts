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
