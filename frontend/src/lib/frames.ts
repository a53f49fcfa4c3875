// Sandboxed frames for page plugins: sandbox="allow-scripts" without allow-same-origin gives each
// frame an opaque origin, so its scripts cannot reach this page's objects, storage or cookies (and
// with them the bridge); the only way out is postMessage, which the host answers with its services.
//
// A frame loads the page's own file plugin-frame.html, not a srcdoc document: a srcdoc frame would
// inherit this page's policy, which runs no inline script and no eval, while plugin code is eval'd
// and a view's scripts are inline. The loader has a policy of its own (FRAME_POLICY, the same in
// its meta element) and asks the host for its document, which it writes over itself:
//   frame → host  {tulvoPlugin: 1, kind: 'loader'}   once, when the loader runs
//   host → frame  {tulvoHost: 1, kind: 'boot', doc}  the document (bootstrap, style, view HTML)
// Engines that put an opaque-origin frame in a process of its own (Chromium, WebView2) keep the
// page running while a frame loops; the host's watchdog then ends the frame.
import type { PluginFrame } from './pluginhost';
import { VIEW_STYLE } from './pluginhost';

/** The loader every plugin frame starts from (a file of the page build). */
export const FRAME_URL = '/plugin-frame.html';

const frames = new Set<{ iframe: HTMLIFrameElement; frame: PluginFrame; doc: string; booted: boolean }>();
let listening = false;
let holder: HTMLElement | null = null;

function listen() {
  if (listening) return;
  listening = true;
  window.addEventListener('message', (ev) => {
    if (!ev.data || ev.data.tulvoPlugin !== 1) return;
    for (const f of frames) {
      if (f.iframe.contentWindow !== ev.source) continue;
      if (ev.data.kind === 'loader') {
        // Once: a document that asks again is the plugin's, not the loader.
        if (f.booted) return;
        f.booted = true;
        f.iframe.contentWindow?.postMessage({ tulvoHost: 1, kind: 'boot', doc: f.doc }, '*');
        return;
      }
      f.frame.onMessage?.(ev.data);
      return;
    }
  });
}

function hiddenHolder(): HTMLElement {
  if (holder && holder.isConnected) return holder;
  holder = document.createElement('div');
  holder.hidden = true;
  holder.setAttribute('aria-hidden', 'true');
  holder.dataset.pluginFrames = '';
  document.body.appendChild(holder);
  return holder;
}

/**
 * A frame's own policy: its scripts run inline, it loads nothing but https images, and it reaches
 * nothing over the network (its web requests go through Tulvo.fetch). plugin-frame.html carries it
 * too (tests/frames.test.ts holds the two equal).
 */
export const FRAME_POLICY =
  "default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval' blob:; style-src 'unsafe-inline'; " +
  "img-src data: blob: https:; font-src data:; worker-src blob:; connect-src 'none'; form-action 'none'";

/** The scheme variables a view frame gets from the page, so its text reads on either theme. */
export const VIEW_VARS = [
  '--text', '--text-secondary', '--text-tertiary', '--bg-card', '--border', '--border-light', '--hover',
  '--selected', '--accent', '--accent-text', '--accent-fill', '--accent-bg', '--red-text', '--green-text',
  '--surface', '--mono', '--font-size-base', '--font-size-sm', '--font-size-xs',
];

/** The page's current scheme as a rule for a view frame (values that could leave the rule dropped). */
export function themeCss(root: HTMLElement = document.documentElement): string {
  const cs = getComputedStyle(root);
  const decls: string[] = [];
  for (const name of VIEW_VARS) {
    const v = cs.getPropertyValue(name).trim();
    if (v && !/[{}<>;\\]/.test(v)) decls.push(`${name}:${v}`);
  }
  const scheme = root.getAttribute('data-theme') === 'light' ? 'light' : 'dark';
  decls.push(`color-scheme:${scheme}`, `--thumb:${scheme === 'light' ? 'rgba(0,0,0,0.2)' : 'rgba(255,255,255,0.15)'}`);
  return `:root{${decls.join(';')}}`;
}

/**
 * The document of a frame: its policy and base first, then the bootstrap, for a view the style,
 * the page's scheme and its HTML. The explicit base keeps the page's address out of the frame.
 */
export function frameDocument(bootstrap: string, view?: string, theme = ''): string {
  const head =
    `<meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">` +
    `<base href="about:srcdoc">`;
  const script = `<script>${bootstrap.replace(/<\/(script)/gi, '<\\/$1')}</script>`;
  if (view === undefined) return `<!doctype html><html><head>${head}${script}</head><body></body></html>`;
  const style = `<style>${VIEW_STYLE}</style><style id="tulvo-theme">${theme.replace(/</g, '')}</style>`;
  return `<!doctype html><html><head>${head}${script}${style}</head><body>${view}</body></html>`;
}

/** A sandboxed frame running `bootstrap`; a code frame (no `view`) is placed in a hidden holder. */
export function makeSandboxFrame(bootstrap: string, view?: string): PluginFrame {
  listen();
  const iframe = document.createElement('iframe');
  iframe.setAttribute('sandbox', 'allow-scripts');
  iframe.setAttribute('referrerpolicy', 'no-referrer');
  const entry = {
    iframe,
    doc: frameDocument(bootstrap, view, view === undefined ? '' : themeCss()),
    booted: false,
    frame: {
      element: iframe,
      onMessage: null,
      post(msg: unknown) {
        iframe.contentWindow?.postMessage(msg, '*');
      },
      remove() {
        frames.delete(entry);
        iframe.remove();
      },
    } as PluginFrame,
  };
  frames.add(entry);
  iframe.src = FRAME_URL;
  if (view === undefined) hiddenHolder().appendChild(iframe);
  return entry.frame;
}
