import { describe, expect, it } from 'vitest';
import { CATALOGUE, LANGS, resolveLang, TABLES, textTable } from '../src/lib/i18n';

const placeholders = (s: string) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe('catalogue', () => {
  it('has every English key, with the same placeholders, in every language and no stale key', () => {
    const en = CATALOGUE.en;
    const faults: string[] = [];
    for (const lang of LANGS) {
      const table = CATALOGUE[lang];
      for (const section of Object.keys(en)) {
        for (const [key, english] of Object.entries(en[section])) {
          const text = table[section]?.[key];
          if (typeof text !== 'string' || text === '') faults.push(`${lang}.${section}.${key} missing`);
          else if (placeholders(text).join() !== placeholders(english).join())
            faults.push(`${lang}.${section}.${key}: placeholders ${placeholders(text)} vs ${placeholders(english)}`);
        }
        for (const key of Object.keys(table[section] ?? {}))
          if (!Object.hasOwn(en[section], key)) faults.push(`${lang}.${section}.${key} not in English`);
      }
      for (const section of Object.keys(table))
        if (!Object.hasOwn(en, section)) faults.push(`${lang}: section ${section} not in English`);
    }
    expect(faults).toEqual([]);
    expect(TABLES.de.clipboard.clear).not.toBe(TABLES.en.clipboard.clear);
  });

  it('writes each key once per section (a second copy would silently win)', () => {
    const files = import.meta.glob('../../i18n/*.json', { query: '?raw', import: 'default', eager: true });
    const twice: string[] = [];
    for (const [f, text] of Object.entries(files) as [string, string][]) {
      let section = '';
      const seen = new Set<string>();
      for (const line of text.split('\n')) {
        const top = /^  "([^"]+)": \{/.exec(line);
        if (top) {
          section = top[1];
          seen.clear();
        }
        const key = /^    "([^"]+)":/.exec(line)?.[1];
        if (key === undefined) continue;
        if (seen.has(key)) twice.push(`${f}: ${section}.${key}`);
        seen.add(key);
      }
    }
    expect(Object.keys(files).length).toBe(LANGS.length);
    expect(twice).toEqual([]);
  });

  it('knows every key the page names', () => {
    const sources = import.meta.glob('../src/**/*.{ts,svelte}', { query: '?raw', import: 'default', eager: true });
    const unknown: string[] = [];
    let seen = 0;
    for (const [f, src] of Object.entries(sources) as [string, string][]) {
      for (const m of src.matchAll(/\bt\.(search|clipboard|settings|extra|ui)(?:\.(\w+)|\[['"](\w+)['"]\])/g)) {
        seen++;
        const key = m[2] ?? m[3];
        if (!Object.hasOwn(CATALOGUE.en[m[1]], key)) unknown.push(`${f}: ${m[1]}.${key}`);
      }
    }
    expect(seen).toBeGreaterThan(100);
    expect(unknown).toEqual([]);
  });

  it('falls back to English for unknown languages', () => {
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
    const { hasHelpText, helpText } = await import('../src/lib/i18n_help');
    const { KEY_BINDINGS } = await import('../src/lib/keys');
    const keyText = (d: string, lang: string) => {
      const b = KEY_BINDINGS.find((k) => k.help === d);
      return b ? textTable(lang).ui['key_' + b.id] : undefined;
    };
    for (const g of HELP_GROUPS)
      for (const [, desc] of g.rows)
        for (const lang of LANGS) expect(hasHelpText(desc) || !!keyText(desc, lang), `${lang}: ${desc}`).toBe(true);
    for (const lang of LANGS.filter((l) => l !== 'en')) {
      expect(helpText('Open settings', lang), lang).not.toBe('Open settings');
      expect(helpText('YouTube', lang), lang).toBe('YouTube');
    }
    expect(helpText('Translate to German', 'fr')).toBe('Traduire en allemand');
    expect(helpText('Translate to Chinese', 'ja')).toBe('中国語に翻訳');
    expect(helpText('Translate to German', 'en')).toBe('Translate to German');
  });
});
