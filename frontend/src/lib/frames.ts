// Sandboxed frames for page plugins: sandbox="allow-scripts" without allow-same-origin gives each
// frame an opaque origin, so its scripts cannot reach this page's objects, storage or cookies (and
// with them the bridge); the only way out is postMessage, which the host answers with its services.
import type { PluginFrame } from './pluginhost';
import { VIEW_STYLE } from './pluginhost';

const frames = new Set<{ iframe: HTMLIFrameElement; frame: PluginFrame }>();
let listening = false;
let holder: HTMLElement | null = null;

function listen() {
  if (listening) return;
  listening = true;
  window.addEventListener('message', (ev) => {
    if (!ev.data || ev.data.tulvoPlugin !== 1) return;
    for (const f of frames) {
      if (f.iframe.contentWindow === ev.source) {
        f.frame.onMessage?.(ev.data);
        return;
      }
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
 * A frame's own policy, on top of the page's: its scripts run inline, it loads nothing but https
 * images, and it reaches nothing over the network (its web requests go through Tulvo.fetch).
 */
export const FRAME_POLICY =
  "default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval' blob:; style-src 'unsafe-inline'; " +
  "img-src data: blob: https:; font-src data:; worker-src blob:; connect-src 'none'; form-action 'none'";

/**
 * The document of a frame: its policy and base first, then the bootstrap, for a view the style and
 * its HTML. The explicit base keeps the page's address out of the frame (document.baseURI).
 */
export function frameDocument(bootstrap: string, view?: string): string {
  const head =
    `<meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${FRAME_POLICY}">` +
    `<base href="about:srcdoc">`;
  const script = `<script>${bootstrap.replace(/<\/(script)/gi, '<\\/$1')}</script>`;
  if (view === undefined) return `<!doctype html><html><head>${head}${script}</head><body></body></html>`;
  return `<!doctype html><html><head>${head}${script}<style>${VIEW_STYLE}</style></head><body>${view}</body></html>`;
}

/** A sandboxed frame running `bootstrap`; a code frame (no `view`) is placed in a hidden holder. */
export function makeSandboxFrame(bootstrap: string, view?: string): PluginFrame {
  listen();
  const iframe = document.createElement('iframe');
  iframe.setAttribute('sandbox', 'allow-scripts');
  iframe.setAttribute('referrerpolicy', 'no-referrer');
  iframe.srcdoc = frameDocument(bootstrap, view);
  const entry = {
    iframe,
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
  if (view === undefined) hiddenHolder().appendChild(iframe);
  return entry.frame;
}
