import { describe, expect, it } from 'vitest';
import {
  ACCENT,
  MIN_TEXT_RATIO,
  THEME_VARS,
  accentVars,
  contrastRatio,
  fontVars,
  parseColor,
  textBackgrounds,
  worstRatio,
} from '../src/lib/theme';

const TEXT_VARS = ['--text', '--text-secondary', '--text-tertiary', '--red-text', '--green-text', '--accent-text'];
const SCHEMES = [
  ['dark', true],
  ['light', false],
] as const;

function schemeVars(dark: boolean, accent = ACCENT) {
  return { ...THEME_VARS[dark ? 'dark' : 'light'], ...accentVars(accent, dark) };
}

// Every style source of the page, by path.
const STYLES = Object.entries(
  import.meta.glob<string>('../src/**/*.{svelte,css}', { query: '?raw', import: 'default', eager: true }),
);

describe('text contrast', () => {
  it.each(SCHEMES)('every text colour of the %s scheme reads on every background', (_, dark) => {
    const vars = schemeVars(dark);
    const bgs = textBackgrounds(dark, vars);
    const low = TEXT_VARS.map((v) => [v, worstRatio(vars[v], bgs)] as const).filter(([, r]) => r < MIN_TEXT_RATIO);
    expect(low).toEqual([]);
  });

  it.each(SCHEMES)('white text on the accent fill reads (%s)', (_, dark) => {
    expect(contrastRatio(parseColor('#fff'), parseColor(schemeVars(dark)['--accent-fill']))).toBeGreaterThanOrEqual(
      MIN_TEXT_RATIO,
    );
  });

  it('styles colour text only with the checked variables', () => {
    const bad: string[] = [];
    expect(STYLES.length).toBeGreaterThan(20);
    for (const [file, text] of STYLES) {
      for (const m of text.matchAll(/(?<![\w-])color:\s*var\((--[\w-]+)/g)) {
        if (!TEXT_VARS.includes(m[1])) bad.push(`${file}: ${m[1]}`);
      }
    }
    expect(bad).toEqual([]);
  });
});

describe('accentVars', () => {
  it.each([
    ['#007aff'],
    ['#ffcc00'],
    ['#ffffff'],
    ['#000000'],
    ['#ff2d55'],
    ['#5856d6'],
  ])('derives readable text and fill forms of %s in both schemes', (accent) => {
    for (const [, dark] of SCHEMES) {
      const vars = schemeVars(dark, accent);
      expect(vars['--accent']).toBe(accent);
      expect(worstRatio(vars['--accent-text'], textBackgrounds(dark, vars))).toBeGreaterThanOrEqual(MIN_TEXT_RATIO);
      expect(contrastRatio(parseColor('#fff'), parseColor(vars['--accent-fill']))).toBeGreaterThanOrEqual(MIN_TEXT_RATIO);
    }
  });

  it('keeps an accent that already reads', () => {
    expect(accentVars('#0040a0', false)['--accent-text']).toBe('#0040a0');
    expect(accentVars('#0040a0', false)['--accent-fill']).toBe('#0040a0');
    expect(accentVars('#8ab4ff', true)['--accent-text']).toBe('#8ab4ff');
  });

  it('rejects what is not a colour', () => {
    expect(() => accentVars('blue; x', true)).toThrow(/not a colour/);
  });
});

describe('font weights', () => {
  it('body text is never lighter than 400', () => {
    expect(Number(fontVars('normal', 'normal')['--font-weight-normal'])).toBeGreaterThanOrEqual(400);
    const light: string[] = [];
    expect(STYLES.length).toBeGreaterThan(20);
    for (const [file, text] of STYLES) {
      for (const m of text.matchAll(/font-weight(?:-normal)?:\s*([1-3]00)\b/g)) light.push(`${file}: ${m[0]}`);
    }
    expect(light).toEqual([]);
  });
});
