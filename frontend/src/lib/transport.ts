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
//   shell → page  window.__tulvoEvent(name)  for "clipboard-changed", "auth-changed" and
//                 "results-changed" (what answers a query has changed: the catalogue, the file
//                 index or plugins were loaded while the page was already asking).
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
// {"error"}; events from the server-sent-event stream GET /api/events (event name = type).
// The tabs of one browser share a single stream: a browser gives a host six connections, and a
// stream per tab would leave none for calls from the seventh tab on. The tab holding the Web
// Lock "tulvo-events" opens the stream and relays each event on the BroadcastChannel of the same
// name; when it closes, the next tab takes the lock over.
// The token travels in a SameSite=Strict cookie set when the start address was opened.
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
let eventSource: EventSource | null = null;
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
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json', 'X-Tulvo-Page': pageId },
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

const eventNames = ['clipboard-changed', 'auth-changed', 'results-changed'];
let streamStarted = false;

// Opens this tab's own stream; `relay` also passes each event on to the other tabs.
function openStream(relay?: BroadcastChannel) {
  try {
    eventSource = new EventSource('/api/events', { withCredentials: true });
    // Events sent before the stream was (re)opened never arrive: results may have changed since.
    eventSource.addEventListener('open', () => {
      dispatchEvent('results-changed');
      relay?.postMessage('results-changed');
    });
    for (const n of eventNames) {
      eventSource.addEventListener(n, () => {
        dispatchEvent(n);
        relay?.postMessage(n);
      });
    }
  } catch (e) {
    console.error('event stream unavailable', e);
  }
}

function startStream() {
  if (streamStarted || typeof EventSource === 'undefined') return;
  streamStarted = true;
  const locks = typeof navigator !== 'undefined' ? (navigator as any).locks : undefined;
  if (!locks?.request || typeof BroadcastChannel === 'undefined') return openStream();
  const channel = new BroadcastChannel('tulvo-events');
  channel.onmessage = (e) => {
    if (eventNames.includes(e.data)) dispatchEvent(e.data);
  };
  // Held until this page goes: the promise never settles.
  locks
    .request('tulvo-events', () => {
      openStream(channel);
      return new Promise(() => {});
    })
    .catch(() => openStream());
}

/** Subscribes to a back-end event; answers the unsubscribe function. */
export function onEvent(name: string, fn: Listener): () => void {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(fn);
  if (!nativeHost()) startStream();
  return () => set!.delete(fn);
}
