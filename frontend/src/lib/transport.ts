// The page's one way to reach the back end.
//
// Desktop web view (GTK/WebKit or WebView2 shells):
//   page → shell  window.__tulvoHost.postMessage({id, method, args}) under WebKitGTK: the shell's
//                 top-frame script defines it over window.webkit.messageHandlers.tulvo and adds
//                 the page's key to each message, because a frame inside the page (a sandboxed
//                 plugin) reaches that handler too and its messages must be refused.
//                 (WebView2: window.chrome.webview.postMessage with the same object; it hears
//                 the top document only)
//                 id: a positive integer unique for this page load; method: the bound method's
//                 name; args: the positional arguments as a JSON array.
//   shell → page  window.__tulvoReply(id, ok, payload)
//                 ok true:  payload is the method's JSON result (null for no result);
//                 ok false: payload is the error text (a string).
//                 Replies may come in any order and at most once per id; unknown ids are ignored.
//   shell → page  window.__tulvoEvent(name)  for "clipboard-changed", "auth-changed",
//                 "results-changed" (what answers a query has changed: the catalogue, the file
//                 index or plugins were loaded while the page was already asking), "auth-confirm"
//                 and "ai-delta" (an AI answer in flight has news: see aichat.svelte.ts).
//   The shell must deliver both calls on the page's main thread (evaluate_javascript) and pass
//   the payload as a JSON literal, never as code built from the result's text.
//   WebView2 posts messages instead (PostWebMessageAsString): a reply is the JSON text
//   {"id", "ok", "payload"}, an event {"event": name}; anything else is ignored.
//
// Window moves: the search bar is the drag handle (-webkit-app-region: drag). A shell without
// app-region support starts a window move on a primary-button press inside [data-drag-region]
// that is not inside [data-no-drag].
//
// Browser (serve mode): POST /api/call with {"method","args"} answering {"result"} or
// {"error"}; events from the server-sent-event stream GET /api/events (event name = type), read
// with fetch so that it carries the token as a header like the calls.
// The tabs of one browser share a single stream: a browser gives a host six connections, and a
// stream per tab would leave none for calls from the seventh tab on. The tab holding the Web
// Lock "tulvo-events" opens the stream and relays each event on the BroadcastChannel of the same
// name; when it closes, the next tab takes the lock over.
// The token: the start address carries it (?token=); the page keeps it in this tab's session
// storage, takes it out of the address at once (so no frame, history entry or referrer sees it)
// and sends it as "Authorization: Bearer". No cookie: a cookie reaches every port of 127.0.0.1.
// Each call names this page load in X-Tulvo-Page: the back end opens an unlocked vault only to
// the page that unlocked it, so a reload or another tab finds it locked.

type Pending = { resolve: (v: any) => void; reject: (e: Error) => void };
type Listener = () => void;

interface WebkitHost {
  messageHandlers?: { tulvo?: { postMessage(msg: unknown): void } };
}

declare global {
  interface Window {
    webkit?: WebkitHost;
    __tulvoHost?: { postMessage(msg: unknown): void };
    chrome?: {
      webview?: {
        postMessage(msg: unknown): void;
        addEventListener?(type: 'message', fn: (ev: { data: unknown }) => void): void;
      };
    };
    __tulvoReply?: (id: number, ok: boolean, payload: unknown) => void;
    __tulvoEvent?: (name: string) => void;
  }
}

const pending = new Map<number, Pending>();
const listeners = new Map<string, Set<Listener>>();
let nextId = 1;
const TOKEN_KEY = 'tulvo-token';

/** Moves the serve token from the address into session storage; answers this tab's token. */
export function adoptToken(): string {
  if (typeof window === 'undefined') return '';
  try {
    const url = new URL(window.location.href);
    const t = url.searchParams.get('token');
    if (t === null) return sessionStorage.getItem(TOKEN_KEY) ?? '';
    url.searchParams.delete('token');
    window.history.replaceState(window.history.state, '', url.pathname + url.search + url.hash);
    try {
      sessionStorage.setItem(TOKEN_KEY, t);
    } catch {
      // Storage refused: the token lives in this page load only.
    }
    return t;
  } catch {
    return '';
  }
}
const token = adoptToken();
const authHeaders = (): Record<string, string> => (token ? { Authorization: 'Bearer ' + token } : {});
const pageId =
  typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;

/** The desktop shell's message port, when the page runs inside one. */
export function nativeHost(): { postMessage(msg: unknown): void } | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.__tulvoHost ?? window.webkit?.messageHandlers?.tulvo ?? window.chrome?.webview;
}

function dispatchEvent(name: string) {
  for (const fn of listeners.get(name) ?? []) {
    try {
      fn();
    } catch (e) {
      console.error('event handler failed', name, e);
    }
  }
}

if (typeof window !== 'undefined') {
  window.__tulvoReply = (id, ok, payload) => {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(payload);
    else p.reject(new Error(typeof payload === 'string' ? payload : String(payload ?? '')));
  };
  window.__tulvoEvent = (name) => dispatchEvent(String(name));
  window.chrome?.webview?.addEventListener?.('message', (ev) => receiveHostMessage(ev.data));
}

/** One message posted by a WebView2 host: a reply to a call or an event. */
export function receiveHostMessage(data: unknown) {
  if (typeof data !== 'string') return;
  let m: any;
  try {
    m = JSON.parse(data);
  } catch {
    return;
  }
  if (!m || typeof m !== 'object') return;
  if (typeof m.event === 'string') dispatchEvent(m.event);
  else if (typeof m.id === 'number' && typeof m.ok === 'boolean') window.__tulvoReply?.(m.id, m.ok, m.payload);
}

/** Calls a bound back-end method; rejects with the back end's error text. */
export function call<T = any>(method: string, args: unknown[]): Promise<T> {
  const host = nativeHost();
  if (host) {
    const id = nextId++;
    return new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        host.postMessage({ id, method, args });
      } catch (e) {
        pending.delete(id);
        reject(e instanceof Error ? e : new Error(String(e)));
      }
    });
  }
  return fetch('/api/call', {
    method: 'POST',
    credentials: 'omit',
    headers: { 'Content-Type': 'application/json', 'X-Tulvo-Page': pageId, ...authHeaders() },
    body: JSON.stringify({ method, args }),
  }).then(async (res) => {
    let body: any;
    try {
      body = await res.json();
    } catch {
      throw new Error(`${method}: HTTP ${res.status}`);
    }
    if (body && typeof body === 'object' && 'error' in body) throw new Error(String(body.error));
    if (!res.ok) throw new Error(`${method}: HTTP ${res.status}`);
    return body?.result as T;
  });
}

const eventNames = ['clipboard-changed', 'auth-changed', 'results-changed', 'auth-confirm', 'ai-delta'];
let streamStarted = false;

/** The event names of a chunk of server-sent-event text; `rest` is an unfinished frame. */
export function sseEvents(text: string): { names: string[]; rest: string } {
  const frames = text.replace(/\r\n?/g, '\n').split('\n\n');
  const rest = frames.pop() ?? '';
  const names: string[] = [];
  for (const f of frames) {
    const m = /^event:[ ]?(.*)$/m.exec(f);
    if (m) names.push(m[1].trim());
  }
  return { names, rest: rest.length > 65536 ? '' : rest };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Opens this tab's own stream and keeps it open; `relay` also passes each event on to the
// other tabs. A dropped stream is opened again, waiting longer after each failure.
async function openStream(relay?: BroadcastChannel) {
  let wait = 1000;
  for (;;) {
    try {
      const res = await fetch('/api/events', { credentials: 'omit', cache: 'no-store', headers: authHeaders() });
      if (res.ok && res.body) {
        wait = 1000;
        // Events sent before the stream was (re)opened never arrive: results may have changed since.
        dispatchEvent('results-changed');
        relay?.postMessage('results-changed');
        const reader = res.body.getReader();
        const decoder = new TextDecoder();
        let buf = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          const got = sseEvents(buf + decoder.decode(value, { stream: true }));
          buf = got.rest;
          for (const n of got.names) {
            if (!eventNames.includes(n)) continue;
            dispatchEvent(n);
            relay?.postMessage(n);
          }
        }
      }
    } catch (e) {
      if (wait === 1000) console.error('event stream unavailable', e);
    }
    await sleep(wait);
    wait = Math.min(wait * 2, 30_000);
  }
}

function startStream() {
  if (streamStarted || typeof fetch === 'undefined') return;
  streamStarted = true;
  const locks = typeof navigator !== 'undefined' ? (navigator as any).locks : undefined;
  if (!locks?.request || typeof BroadcastChannel === 'undefined') return void openStream();
  const channel = new BroadcastChannel('tulvo-events');
  channel.onmessage = (e) => {
    if (eventNames.includes(e.data)) dispatchEvent(e.data);
  };
  // Held until this page goes: the promise never settles.
  locks
    .request('tulvo-events', () => {
      void openStream(channel);
      return new Promise(() => {});
    })
    .catch(() => void openStream());
}

/** Subscribes to a back-end event; answers the unsubscribe function. */
export function onEvent(name: string, fn: Listener): () => void {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(fn);
  if (!nativeHost()) startStream();
  return () => set!.delete(fn);
}
