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
  },
};

/** Size variables follow fontSize, weight variables follow fontWeight; empty counts as normal. */
export function fontVars(fontSize: string | null | undefined, fontWeight: string | null | undefined) {
  const large = fontSize === 'large';
  const bold = fontWeight === 'bold';
  return {
    '--font-size-base': large ? '19px' : '16px',
    '--font-size-sm': large ? '17px' : '15px',
    '--font-size-xs': large ? '16px' : '14px',
    '--font-size-input': large ? '28px' : '24px',
    '--font-weight-normal': bold ? '600' : '300',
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
  root.setAttribute('data-theme', dark ? 'dark' : 'light');
}
