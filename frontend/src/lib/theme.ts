// Colour scheme and text size variables on the page root.

export const THEME_VARS: Record<'dark' | 'light', Record<string, string>> = {
  dark: {
    '--bg': 'rgba(30, 30, 32, 0.35)',
    '--bg-elevated': 'rgba(44, 44, 46, 0.75)',
    '--bg-card': 'rgba(255, 255, 255, 0.03)',
    '--border': 'rgba(255, 255, 255, 0.06)',
    '--border-light': 'rgba(255, 255, 255, 0.10)',
    '--text': 'rgba(255, 255, 255, 0.92)',
    // Secondary and tertiary text keep at least 4.5:1 on the painted surface (WCAG AA).
    '--text-secondary': 'rgba(255, 255, 255, 0.62)',
    '--text-tertiary': 'rgba(255, 255, 255, 0.52)',
    '--hover': 'rgba(255, 255, 255, 0.04)',
    '--selected': 'rgba(255, 255, 255, 0.07)',
    // Text forms of the marks (the fills stay --red and --green).
    '--red-text': '#ff7b73',
    '--green-text': '#30d158',
    // Opaque panel colour, for what must hide the view beneath (overlays, menus, no compositor).
    '--surface': '#27272a',
  },
  light: {
    '--bg': 'rgba(255, 255, 255, 0.55)',
    '--bg-elevated': 'rgba(255, 255, 255, 0.78)',
    '--bg-card': 'rgba(0, 0, 0, 0.02)',
    '--border': 'rgba(0, 0, 0, 0.06)',
    '--border-light': 'rgba(0, 0, 0, 0.10)',
    '--text': '#1d1d1f',
    '--text-secondary': 'rgba(60, 60, 67, 0.85)',
    '--text-tertiary': 'rgba(60, 60, 67, 0.76)',
    '--hover': 'rgba(0, 0, 0, 0.03)',
    '--selected': 'rgba(0, 0, 0, 0.06)',
    '--red-text': '#c8261b',
    '--green-text': '#146c2e',
    '--surface': '#f7f7f9',
  },
};

export const ACCENT = '#007aff';

/** What the page paints under its text: the opaque surface and, in a browser tab, the elevated panel
 *  over the painted desktop colour (html.in-browser in app.css). */
export const SURFACES: Record<'dark' | 'light', string[][]> = {
  dark: [['#27272a'], ['#18181b', 'rgba(44, 44, 46, 0.75)']],
  light: [['#f7f7f9'], ['#dcdce3', 'rgba(255, 255, 255, 0.78)']],
};

/** Tints a row or card may lay over the surface before its text. */
const TINTS = ['--bg-card', '--hover', '--selected', '--accent-bg'];

type Rgba = [number, number, number, number];

export function parseColor(c: string): Rgba {
  const s = c.trim().toLowerCase();
  let m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/.exec(s);
  if (m) {
    const h = m[1].length === 3 ? [...m[1]].map((x) => x + x).join('') : m[1];
    return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16), 1];
  }
  m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/.exec(s);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
  throw new Error(`not a colour: ${c}`);
}

/** Paints the colours bottom first; the result is opaque. */
export function composite(layers: string[]): Rgba {
  let out: Rgba = [0, 0, 0, 1];
  for (const l of layers) {
    const [r, g, b, a] = parseColor(l);
    out = [r * a + out[0] * (1 - a), g * a + out[1] * (1 - a), b * a + out[2] * (1 - a), 1];
  }
  return out;
}

function luminance([r, g, b]: Rgba): number {
  const lin = (v: number) => {
    const x = v / 255;
    return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrastRatio(a: Rgba, b: Rgba): number {
  const x = luminance(a);
  const y = luminance(b);
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

/** Every background text may sit on in a scheme: each surface bare and under each tint. */
export function textBackgrounds(dark: boolean, vars: Record<string, string>): string[][] {
  const out: string[][] = [];
  for (const surface of SURFACES[dark ? 'dark' : 'light']) {
    out.push(surface);
    for (const t of TINTS) if (vars[t]) out.push([...surface, vars[t]]);
  }
  return out;
}

/** The lowest ratio of a text colour over the given backgrounds. */
export function worstRatio(text: string, backgrounds: string[][]): number {
  return Math.min(...backgrounds.map((bg) => contrastRatio(composite([...bg, text]), composite(bg))));
}

function hex([r, g, b]: Rgba): string {
  return '#' + [r, g, b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
}

/** Moves the colour toward `to` in small steps until ok() holds (at the latest it is `to`). */
function shiftUntil(c: Rgba, to: number, ok: (x: string) => boolean): string {
  for (let i = 0; i <= 100; i++) {
    const f = i / 100;
    const x = hex([c[0] + (to - c[0]) * f, c[1] + (to - c[1]) * f, c[2] + (to - c[2]) * f, 1]);
    if (ok(x)) return x;
  }
  return hex([to, to, to, 1]);
}

export const MIN_TEXT_RATIO = 4.5;

/** The accent and the forms derived from it: --accent-text is the accent made lighter (dark scheme)
 *  or darker (light scheme) until it reads on every background; --accent-fill is the accent darkened
 *  until white text on it reads. Borders, carets and bars keep the accent itself. */
export function accentVars(accent: string, dark: boolean): Record<string, string> {
  const c = parseColor(accent);
  const vars: Record<string, string> = {
    '--accent': hex(c),
    '--accent-bg': `rgba(${c[0]}, ${c[1]}, ${c[2]}, 0.1)`,
  };
  const bgs = textBackgrounds(dark, { ...THEME_VARS[dark ? 'dark' : 'light'], ...vars });
  vars['--accent-text'] = shiftUntil(c, dark ? 255 : 0, (x) => worstRatio(x, bgs) >= MIN_TEXT_RATIO);
  const white: Rgba = [255, 255, 255, 1];
  vars['--accent-fill'] = shiftUntil(c, 0, (x) => contrastRatio(white, parseColor(x)) >= MIN_TEXT_RATIO);
  return vars;
}

/** Size variables follow fontSize, weight variables follow fontWeight; empty counts as normal. */
export function fontVars(fontSize: string | null | undefined, fontWeight: string | null | undefined) {
  const large = fontSize === 'large';
  const bold = fontWeight === 'bold';
  return {
    '--font-size-base': large ? '19px' : '16px',
    '--font-size-sm': large ? '17px' : '15px',
    '--font-size-xs': large ? '16px' : '14px',
    '--font-size-input': large ? '28px' : '24px',
    // Body text at 400: at 300 the window's fonts fall to an extra-light face.
    '--font-weight-normal': bold ? '600' : '400',
    '--font-weight-medium': bold ? '700' : '400',
    '--font-weight-semibold': bold ? '800' : '500',
  };
}

/** The scheme asked for by the settings: themeMode, else darkMode; "auto" follows the system. */
export function schemeSetting(themeMode: string | null | undefined, darkMode: boolean | null | undefined): string {
  if (themeMode) return themeMode;
  return darkMode === false ? 'light' : 'dark';
}

export function applyVars(vars: Record<string, string>, root: HTMLElement = document.documentElement) {
  for (const [k, v] of Object.entries(vars)) root.style.setProperty(k, v);
}

export function applySchemeVars(dark: boolean, root: HTMLElement = document.documentElement) {
  applyVars(THEME_VARS[dark ? 'dark' : 'light'], root);
  applyVars(accentVars(ACCENT, dark), root);
  root.setAttribute('data-theme', dark ? 'dark' : 'light');
}
