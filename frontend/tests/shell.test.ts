import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blurHider } from '../src/lib/blur';
import { fontVars, schemeSetting, THEME_VARS, applySchemeVars } from '../src/lib/theme';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('hide on blur', () => {
  it('hides after 300 ms without focus, not on a flicker', () => {
    let focused = false;
    const hide = vi.fn();
    const h = blurHider(() => focused, hide);
    h.blur();
    vi.advanceTimersByTime(200);
    h.focus();
    vi.advanceTimersByTime(500);
    expect(hide).not.toHaveBeenCalled();
    h.blur();
    vi.advanceTimersByTime(299);
    expect(hide).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(hide).toHaveBeenCalledTimes(1);
    focused = true;
    h.blur();
    vi.advanceTimersByTime(300);
    expect(hide).toHaveBeenCalledTimes(1);
  });
});

describe('theme', () => {
  it.each([
    ['', true, 'dark'], ['', false, 'light'], [null, undefined, 'dark'], ['light', true, 'light'], ['auto', false, 'auto'],
  ])('themeMode %j with darkMode %j → %s', (mode, dark, out) => expect(schemeSetting(mode, dark)).toBe(out));

  it('sets the size and weight variables independently', () => {
    expect(fontVars('large', '')).toMatchObject({ '--font-size-input': '28px', '--font-weight-normal': '400' });
    expect(fontVars('', 'bold')).toMatchObject({ '--font-size-base': '16px', '--font-weight-semibold': '800' });
  });

  it('applies the scheme and accent variables and data-theme', () => {
    const root = document.createElement('div');
    applySchemeVars(false, root);
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(Object.keys(THEME_VARS.light)).toEqual(Object.keys(THEME_VARS.dark));
    expect(root.style.getPropertyValue('--text')).toBe('#1d1d1f');
    expect(root.style.getPropertyValue('--surface')).toBe('#f7f7f9');
    expect(root.style.getPropertyValue('--accent-text')).toMatch(/^#[0-9a-f]{6}$/);
  });
});
