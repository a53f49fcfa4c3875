import { describe, expect, it } from 'vitest';
import loader from '../public/plugin-frame.html?raw';
import { FRAME_POLICY, frameDocument, themeCss } from '../src/lib/frames';
import { VIEW_BOOTSTRAP } from '../src/lib/pluginhost';

describe('plugin frames', () => {
  it('the loader carries the frames’ own policy', () => {
    const meta = /http-equiv="Content-Security-Policy"\s+content="([^"]*)"/.exec(loader)?.[1];
    expect(meta).toBe(FRAME_POLICY);
  });

  it('a view gets the page’s scheme variables, and values that could leave the rule are dropped', () => {
    const root = document.documentElement;
    root.setAttribute('data-theme', 'light');
    root.style.setProperty('--text', '#1d1d1f');
    root.style.setProperty('--accent-text', '#0058b9');
    root.style.setProperty('--bg-card', 'red;}</style><script>x()</script>');
    const css = themeCss(root);
    expect(css).toContain('--text:#1d1d1f');
    expect(css).toContain('--accent-text:#0058b9');
    expect(css).toContain('color-scheme:light');
    expect(css).not.toContain('--bg-card');
    const doc = new DOMParser().parseFromString(frameDocument(VIEW_BOOTSTRAP, '<p id=v>hi</p>', css), 'text/html');
    expect(doc.getElementById('tulvo-theme')?.textContent).toBe(css);
    expect(doc.querySelectorAll('script')).toHaveLength(1);
    expect(doc.getElementById('v')?.textContent).toBe('hi');
  });
});
