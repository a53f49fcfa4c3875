// The page-plugin host. Each plugin's code runs in a sandboxed frame of its own (scripts only, an
// opaque origin): it cannot touch this page, its bridge or its cookies, and reaches the launcher
// only through the host services below, passed as messages. Its view is another such frame.
//
// Messages, frame → host: {tulvoPlugin: 1, kind, ...}
//   ready                       the frame's bootstrap runs; the host then sends the code
//   ran {error?}                the code has run (or threw)
//   register {def}              a definition: id, name, icon, keywords, search?, renderView?
//   call {id, op, args}         a host service; answered by {kind: 'reply', id, value}
//   answer {id, value | error}  the answer to a search or a view request
//   pong                        the answer to a ping (the watchdog's)
// Messages, host → frame: {tulvoHost: 1, kind: 'run' | 'reply' | 'search' | 'render' | 'ping' |
//   'theme' {css} (views: the page's scheme variables) | 'stop', ...}
import type { Item, JSPluginManifest } from './types';
import type { PluginTab } from './plugins';

/** What the host needs from the page and the back end. */
export interface HostDeps {
  getPlugins(): Promise<JSPluginManifest[]>;
  loadCode(id: string): Promise<string>;
  loadView(id: string): Promise<string>;
  readFile(id: string, path: string): Promise<string>;
  writeFile(id: string, path: string, content: string): Promise<boolean>;
  notify(title: string, message: string): Promise<void>;
  fetch(url: string): Promise<string>;
  copy(text: string): Promise<void>;
  toast?: (text: string, ms?: number) => void;
  /** Creates a frame running `bootstrap`; `frames.ts` makes the sandboxed iframe. */
  makeFrame(bootstrap: string, view?: string): PluginFrame;
  log?: (...args: unknown[]) => void;
  /** The watchdog: a ping every `pingMs`; a code frame silent for `hangMs` is stopped. */
  pingMs?: number;
  hangMs?: number;
}

/** A running frame: the host posts to it; what it posts reaches `onMessage`. */
export interface PluginFrame {
  /** The frame's element, to place a view in its tab (code frames sit in a hidden holder). */
  element?: HTMLElement;
  post(msg: unknown): void;
  onMessage: ((msg: any) => void) | null;
  remove(): void;
}

export interface Definition {
  id: string;
  name: string;
  icon: string;
  keywords: string[] | null;
  search: boolean;
  renderView: boolean;
  frame: FrameLink;
}

interface Entry {
  manifest: JSPluginManifest;
  def?: Definition;
}

/** One frame and the plugin whose code or view it runs. */
interface FrameLink {
  pluginId: string;
  frame: PluginFrame;
  pending: Map<number, { resolve(v: unknown): void; reject(e: Error): void }>;
  /** Definitions this frame has registered (bounded). */
  registered: Set<string>;
  /** Why the watchdog stopped the frame; empty while it runs. */
  stopped: string;
  lastSign: number;
  spoken: boolean;
  watchdog?: ReturnType<typeof setInterval>;
}

export const SEARCH_LIMIT_MS = 3000;
const LOAD_LIMIT_MS = 5000;
export const PING_MS = 1000;
export const HANG_MS = 5000;
/** Definitions one plugin may register (each may add a tab). */
export const MAX_REGISTRATIONS = 16;
/** Items one answer keeps, and the characters each field of an item keeps. */
export const MAX_ITEMS = 100;
const FIELD_LIMITS: Record<string, number> = {
  name: 1000, desc: 4000, path: 100_000, icon: 1000, category: 64, extra: 10_000, iconData: 1_000_000,
};
/** Characters of a view's HTML, and of a definition's texts. */
export const MAX_VIEW_CHARS = 2_000_000;
const MAX_LABEL = 200;
const MAX_KEYWORDS = 32;

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const isText = (v: unknown): v is string => typeof v === 'string';

export function errorItem(text: string): Item {
  return { name: 'Plugin error', desc: text, icon: '❌', category: 'calc', path: '' };
}

/**
 * The items of a plugin's answer: objects with text fields; anything else is dropped. At most
 * MAX_ITEMS items; a field over its limit is cut (iconData, which cannot be cut, is dropped).
 */
export function toItems(v: unknown): Item[] {
  if (!Array.isArray(v)) return [];
  const out: Item[] = [];
  const field = (o: Record<string, unknown>, k: string) => str(o[k]).slice(0, FIELD_LIMITS[k]);
  for (const x of v) {
    if (out.length >= MAX_ITEMS) break;
    if (!x || typeof x !== 'object') continue;
    const o = x as Record<string, unknown>;
    const it: Item = { name: field(o, 'name'), desc: field(o, 'desc'), path: field(o, 'path'), icon: field(o, 'icon'), category: field(o, 'category') };
    if (isText(o.extra) && o.extra) it.extra = field(o, 'extra');
    if (isText(o.iconData) && o.iconData && o.iconData.length <= FIELD_LIMITS.iconData) it.iconData = o.iconData;
    out.push(it);
  }
  return out;
}

/** Whether `keyword` selects the query (trimmed and lower-cased in `q`, as typed in `typed`). */
export function selects(keyword: string, q: string, typed: string): boolean {
  const k = keyword.toLowerCase();
  if (k === ':') return typed.startsWith(':');
  return k !== '' && (q === k || q.startsWith(k + ' '));
}

function withLimit<T>(p: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const t = setTimeout(() => reject(new Error('timeout')), ms);
    p.then(
      (v) => (clearTimeout(t), resolve(v)),
      (e) => (clearTimeout(t), reject(e)),
    );
  });
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * The style every view frame starts with. Its colours are the page's scheme variables, which the
 * host passes in (a rule after this one, replaced on every theme switch); the values here are
 * the dark scheme's, for a frame that has not had them yet.
 */
export const VIEW_STYLE =
  ':root{color-scheme:dark;--text:#eee;--thumb:rgba(255,255,255,0.15)}' +
  '*{margin:0;padding:0;box-sizing:border-box}html,body{height:100%;background:transparent;color:var(--text);' +
  'font-family:system-ui,-apple-system,"Segoe UI",sans-serif;font-size:14px;overflow:hidden}' +
  '::-webkit-scrollbar{width:5px;height:5px}::-webkit-scrollbar-track{background:transparent}' +
  '::-webkit-scrollbar-thumb{background:var(--thumb);border-radius:999px}';

export class PluginHost {
  private registry = new Map<string, Entry>();
  private links: FrameLink[] = [];
  private nextId = 1;
  private loggedFailures = new Set<string>();

  constructor(private deps: HostDeps) {}

  setToast(fn: (text: string, ms?: number) => void) {
    this.deps.toast = fn;
  }

  private log(...args: unknown[]) {
    (this.deps.log ?? console.error)(...args);
  }

  /** Logs a plugin's failure once per plugin and kind, so a broken plugin cannot flood the console. */
  private logOnce(id: string, what: string, e: unknown) {
    const key = id + '\u0000' + what;
    if (this.loggedFailures.has(key)) return;
    this.loggedFailures.add(key);
    this.log(`Plugin ${id}:`, what, errorText(e));
  }

  /**
   * Loads every page plugin: the back end's list, then each plugin's code in its own frame. The
   * plugins start side by side, so one that is slow to start delays no other.
   */
  async load(): Promise<PluginTab[]> {
    const manifests = await this.deps.getPlugins();
    const list = (Array.isArray(manifests) ? manifests : []).filter((m) => m && isText(m.id));
    for (const m of list) if (!this.registry.has(m.id)) this.registry.set(m.id, { manifest: m });
    await Promise.all(
      list.map(async (m) => {
        let code = '';
        try {
          code = await this.deps.loadCode(m.id);
        } catch (e) {
          this.logOnce(m.id, 'loading the code failed', e);
          return;
        }
        if (!code) return;
        try {
          await this.runCode(m.id, code);
        } catch (e) {
          this.logOnce(m.id, 'running the code failed', e);
        }
      }),
    );
    return this.tabs();
  }

  private link(pluginId: string, frame: PluginFrame): FrameLink {
    const link: FrameLink = { pluginId, frame, pending: new Map(), registered: new Set(), stopped: '', lastSign: Date.now(), spoken: false };
    this.links.push(link);
    return link;
  }

  /**
   * Pings a code frame; one that has not answered (nor said anything) for `hangMs` is stopped:
   * its worker ends, what it was asked fails, and the user is told once.
   */
  private watch(link: FrameLink) {
    const ping = this.deps.pingMs ?? PING_MS;
    const hang = this.deps.hangMs ?? HANG_MS;
    link.watchdog = setInterval(() => {
      // Counted from the frame's first word: a frame still starting is the load limit's matter.
      if (!link.spoken || Date.now() - link.lastSign < hang) return void link.frame.post({ tulvoHost: 1, kind: 'ping' });
      this.stop(link, `the plugin stopped answering (${hang / 1000} s) and was stopped`);
    }, ping);
  }

  private stop(link: FrameLink, why: string) {
    if (link.watchdog) clearInterval(link.watchdog);
    link.watchdog = undefined;
    link.stopped = why;
    // The worker ends at once; the frame goes too (which would end a worker that kept running).
    link.frame.post({ tulvoHost: 1, kind: 'stop' });
    setTimeout(() => link.frame.remove(), 0);
    for (const p of link.pending.values()) p.reject(new Error(why));
    link.pending.clear();
    const entry = this.registry.get(link.pluginId);
    const name = entry?.def?.name || entry?.manifest.name || link.pluginId;
    this.log(`Plugin ${link.pluginId}:`, why);
    this.deps.toast?.(`Plugin ${name}: ${why}`, 4000);
  }

  private unlink(link: FrameLink) {
    if (link.watchdog) clearInterval(link.watchdog);
    link.frame.onMessage = null;
    link.frame.remove();
    this.links = this.links.filter((l) => l !== link);
    for (const p of link.pending.values()) p.reject(new Error('the plugin frame is gone'));
    link.pending.clear();
  }

  private runCode(pluginId: string, code: string): Promise<void> {
    const frame = this.deps.makeFrame(FRAME_BOOTSTRAP);
    const link = this.link(pluginId, frame);
    this.watch(link);
    return withLimit(
      new Promise<void>((resolve, reject) => {
        frame.onMessage = (msg) => {
          link.lastSign = Date.now();
          link.spoken = true;
          if (link.stopped) return;
          if (msg?.kind === 'ready') frame.post({ tulvoHost: 1, kind: 'run', code });
          else if (msg?.kind === 'ran') msg.error ? reject(new Error(str(msg.error))) : resolve();
          else this.handle(link, msg);
        };
      }),
      LOAD_LIMIT_MS,
    ).finally(() => {
      // From now on the frame is a plugin like any other (its registrations stay).
      frame.onMessage = (msg) => {
        link.lastSign = Date.now();
        link.spoken = true;
        if (!link.stopped) this.handle(link, msg);
      };
    });
  }

  /** A message of a frame after its start: registrations, service calls, answers. */
  private handle(link: FrameLink, msg: any) {
    if (!msg || typeof msg !== 'object') return;
    switch (msg.kind) {
      case 'register':
        this.register(link, msg.def);
        break;
      case 'call':
        void this.service(link, str(msg.op), Array.isArray(msg.args) ? msg.args : []).then(
          (value) => link.frame.post({ tulvoHost: 1, kind: 'reply', id: msg.id, value }),
          () => link.frame.post({ tulvoHost: 1, kind: 'reply', id: msg.id, value: null }),
        );
        break;
      case 'answer': {
        const p = link.pending.get(msg.id);
        if (!p) return;
        link.pending.delete(msg.id);
        if ('error' in msg) p.reject(new Error(str(msg.error) || 'error'));
        else p.resolve(msg.value);
        break;
      }
    }
  }

  /** register(definition): completes the plugin's own entry, or adds one made from it. */
  register(link: FrameLink, raw: any) {
    if (!raw || !isText(raw.id) || !raw.id || raw.id.length > MAX_LABEL) return;
    const id: string = raw.id;
    if (!link.registered.has(id) && link.registered.size >= MAX_REGISTRATIONS)
      return this.logOnce(link.pluginId, 'register', new Error(`more than ${MAX_REGISTRATIONS} definitions`));
    link.registered.add(id);
    const def: Definition = {
      id,
      name: str(raw.name).slice(0, MAX_LABEL),
      icon: str(raw.icon).slice(0, MAX_LABEL),
      keywords: Array.isArray(raw.keywords)
        ? raw.keywords.filter((k: unknown) => isText(k) && k.length <= MAX_LABEL).slice(0, MAX_KEYWORDS)
        : null,
      search: raw.search === true,
      renderView: raw.renderView === true,
      frame: link,
    };
    const entry = this.registry.get(id);
    if (entry) {
      // A frame completes its own plugin's entry; another plugin's stays that plugin's.
      const own = entry.def ? entry.def.frame === link : id === link.pluginId;
      if (!own) return this.logOnce(link.pluginId, 'register', new Error(`the id ${id} belongs to another plugin`));
      entry.def = def;
      return;
    }
    this.registry.set(id, {
      manifest: {
        id, name: def.name || id, icon: def.icon || '🔌', description: '', keywords: def.keywords ?? [],
        hasView: def.renderView, version: '1.0', main: 'index.js', view: '',
      },
      def,
    });
  }

  /** The host services, each checking its arguments before it reaches the back end. */
  private async service(link: FrameLink, op: string, a: unknown[]): Promise<unknown> {
    const own = (id: unknown) => isText(id) && id === link.pluginId;
    switch (op) {
      case 'copyToClipboard':
        if (isText(a[0]) && a[0].length <= 100_000) await this.deps.copy(a[0]);
        return null;
      case 'showToast':
        if (isText(a[0]) && a[0].length <= 500) this.deps.toast?.(a[0], 1500);
        return null;
      case 'readFile':
        if (!own(a[0]) || !isText(a[1])) return '';
        return this.deps.readFile(a[0] as string, a[1]).catch(() => '');
      case 'writeFile':
        if (!own(a[0]) || !isText(a[1]) || !isText(a[2]) || a[2].length > 1_000_000) return false;
        return this.deps.writeFile(a[0] as string, a[1], a[2]).catch(() => false);
      case 'notify':
        if (isText(a[0]) && isText(a[1]) && a[0].length <= 200 && a[1].length <= 500) await this.deps.notify(a[0], a[1]);
        return null;
      case 'fetch':
        return fetchAnswer(a[0], this.deps.fetch);
    }
    return null;
  }

  private ask(link: FrameLink, kind: 'search' | 'render', defId: string, query?: string): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      link.pending.set(id, { resolve, reject });
      link.frame.post({ tulvoHost: 1, kind, id, defId, query });
    });
  }

  /** The first non-empty answer of a selected plugin; [] when none answers. */
  async search(query: string): Promise<Item[]> {
    const q = query.trim().toLowerCase();
    if (!q) return [];
    for (const [, entry] of this.registry) {
      const def = entry.def;
      if (!def?.search) continue;
      const keywords = def.keywords && def.keywords.length ? def.keywords : (entry.manifest.keywords ?? []);
      for (const kw of keywords) {
        if (!isText(kw) || !selects(kw, q, query)) continue;
        if (def.frame.stopped) return [errorItem(def.frame.stopped)];
        let answer: unknown;
        try {
          answer = await withLimit(this.ask(def.frame, 'search', def.id, query), SEARCH_LIMIT_MS);
        } catch (e) {
          this.logOnce(def.id, 'search failed', e);
          return [errorItem(errorText(e))];
        }
        const items = toItems(answer);
        if (items.length) return items;
      }
    }
    return [];
  }

  tabs(): PluginTab[] {
    const out: PluginTab[] = [];
    for (const [id] of this.registry) {
      const tab = this.info(id);
      if (tab && this.registry.get(id)!.manifest.hasView) out.push(tab);
    }
    return out;
  }

  /** A plugin as a tab: its icon file's picture (from the back end), else its icon as written. */
  info(id: string): PluginTab | null {
    const e = this.registry.get(id);
    if (!e) return null;
    const name = e.manifest.name || id;
    const data = e.manifest.iconData;
    if (isText(data) && data) return { id, name, icon: '', iconData: data };
    return { id, name, icon: e.manifest.icon || '🔌' };
  }

  /** The HTML of a plugin's view: its renderView, else its view file; '' for none. */
  async viewHtml(id: string): Promise<string | null> {
    const e = this.registry.get(id);
    if (!e) return null;
    if (e.def?.renderView) {
      try {
        if (e.def.frame.stopped) throw new Error(e.def.frame.stopped);
        const html = await withLimit(this.ask(e.def.frame, 'render', e.def.id), LOAD_LIMIT_MS);
        if (isText(html) && html) return html.slice(0, MAX_VIEW_CHARS);
      } catch (err) {
        this.log(`Plugin ${id}:`, 'renderView failed', errorText(err));
      }
    }
    return str(await this.deps.loadView(id)).slice(0, MAX_VIEW_CHARS);
  }

  /**
   * Shows `html` in a new view frame of plugin `id`; the caller removes it when the tab closes. The
   * watchdog pings it as it pings code frames: a view whose scripts stop answering for `hangMs`
   * (or that never starts) is removed, and `onStopped` says why.
   */
  openView(id: string, html: string, onEscape?: () => void, onStopped?: (why: string) => void): PluginFrame {
    const frame = this.deps.makeFrame(VIEW_BOOTSTRAP, html);
    const link = this.link(id, frame);
    frame.onMessage = (msg) => {
      link.lastSign = Date.now();
      link.spoken = true;
      if (link.stopped) return;
      // A view uses the services; its code is not a plugin of its own.
      if (msg?.kind === 'call') this.handle(link, msg);
      // The frame has the keyboard: its Escape is passed on so the user can leave the view.
      else if (msg?.kind === 'escape') onEscape?.();
    };
    const hang = this.deps.hangMs ?? HANG_MS;
    const opened = Date.now();
    link.watchdog = setInterval(() => {
      const silent = link.spoken ? Date.now() - link.lastSign >= hang : Date.now() - opened >= hang + LOAD_LIMIT_MS;
      if (!silent) return void link.frame.post({ tulvoHost: 1, kind: 'ping' });
      this.stop(link, link.spoken ? `the view stopped answering (${hang / 1000} s) and was closed` : 'the view did not start and was closed');
      onStopped?.(link.stopped);
    }, this.deps.pingMs ?? PING_MS);
    const remove = frame.remove.bind(frame);
    frame.remove = () => {
      frame.remove = remove;
      this.unlink(link);
    };
    return frame;
  }
}

/** Tulvo.fetch: only http(s) addresses; the answer parsed as JSON when it parses; null when empty. */
export async function fetchAnswer(url: unknown, fetchText: (url: string) => Promise<string>): Promise<unknown> {
  if (!isText(url) || !url.startsWith('http')) return null;
  let text: string;
  try {
    text = await fetchText(url);
  } catch {
    return null;
  }
  if (!isText(text) || text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/**
 * The plugin runtime, as source text: the frozen `Tulvo` host object (its calls are messages to
 * the host page), the handler of the host's requests, and the runner of the plugin's code, which
 * becomes the body of a strict function whose parameters hide go, process, require, module,
 * exports, __dirname and __filename. `send` posts a message towards the page; `listen` hands over
 * each message from it. Plugin code runs it in a worker of its frame; a view runs it in the frame.
 */
const RUNTIME = `function (send, listen) {
  'use strict';
  var pending = new Map(), defs = new Map(), next = 1;
  function post(m) { m.tulvoPlugin = 1; send(m); }
  function call(op, args) {
    return new Promise(function (resolve) { var id = next++; pending.set(id, resolve); post({ kind: 'call', id: id, op: op, args: args }); });
  }
  function text(v) { return typeof v === 'string' ? v : ''; }
  function message(e) { return e && e.message ? String(e.message) : String(e); }
  var Tulvo = Object.freeze({
    register: function (def) {
      if (!def || typeof def !== 'object' || typeof def.id !== 'string' || !def.id) throw new Error('register: the definition needs an id');
      defs.set(def.id, def);
      post({ kind: 'register', def: { id: def.id, name: text(def.name), icon: text(def.icon),
        keywords: Array.isArray(def.keywords) ? def.keywords.filter(function (k) { return typeof k === 'string'; }) : null,
        search: typeof def.search === 'function', renderView: typeof def.renderView === 'function' } });
    },
    copyToClipboard: function (t) { return call('copyToClipboard', [t]); },
    showToast: function (t) { return call('showToast', [t]); },
    readFile: function (id, path) { return call('readFile', [id, path]); },
    writeFile: function (id, path, content) { return call('writeFile', [id, path, content]); },
    notify: function (title, msg) { return call('notify', [title, msg]); },
    fetch: function (url) { return call('fetch', [url]); }
  });
  try { Object.defineProperty(self, 'Tulvo', { value: Tulvo, writable: false, configurable: false }); } catch (e) {}
  listen(function (m) {
    if (!m || m.tulvoHost !== 1) return;
    if (m.kind === 'ping') {
      post({ kind: 'pong' });
    } else if (m.kind === 'theme') {
      // A view: the page's scheme changed.
      var st = typeof document !== 'undefined' && document.getElementById('tulvo-theme');
      if (st) st.textContent = String(m.css).replace(/</g, '');
    } else if (m.kind === 'reply') {
      var done = pending.get(m.id);
      if (done) { pending.delete(m.id); done(m.value); }
    } else if (m.kind === 'run') {
      try {
        new Function('Tulvo', 'go', 'process', 'require', 'module', 'exports', '__dirname', '__filename', '"use strict";\\n' + m.code)(Tulvo);
        post({ kind: 'ran' });
      } catch (e) { post({ kind: 'ran', error: message(e) }); }
    } else if (m.kind === 'search' || m.kind === 'render') {
      var def = defs.get(m.defId);
      Promise.resolve().then(function () {
        if (!def) throw new Error('no such plugin');
        return m.kind === 'search' ? def.search(m.query) : def.renderView();
      }).then(function (v) {
        var value;
        try { value = v === undefined ? null : JSON.parse(JSON.stringify(v)); } catch (e) { post({ kind: 'answer', id: m.id, error: message(e) }); return; }
        post({ kind: 'answer', id: m.id, value: value });
      }, function (e) { post({ kind: 'answer', id: m.id, error: message(e) }); });
    }
  });
  post({ kind: 'ready' });
}`;

/** A view frame: the runtime in the frame itself (view scripts need its document). */
export const VIEW_BOOTSTRAP = `(function () {
  var host = window.parent;
  window.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && !e.defaultPrevented) host.postMessage({ tulvoPlugin: 1, kind: 'escape' }, '*');
  });
  (${RUNTIME})(function (m) { host.postMessage(m, '*'); }, function (fn) {
    window.addEventListener('message', function (ev) { if (ev.source === host) fn(ev.data); });
  });
})();`;

/**
 * A code frame: the plugin's code runs in a worker of the frame, on a thread of its own, so a
 * plugin that loops holds neither the page nor the other plugins (a sandboxed frame may share the
 * page's thread). The frame only relays messages, and ends the worker when the host says "stop".
 * Where the frame cannot start a worker, the runtime runs in the frame.
 */
export const FRAME_BOOTSTRAP = `(function () {
  'use strict';
  var host = window.parent, worker = null;
  function toHost(m) { host.postMessage(m, '*'); }
  try {
    var url = URL.createObjectURL(new Blob(['(' + ${JSON.stringify(RUNTIME)} + ')(function (m) { self.postMessage(m); }, ' +
      'function (fn) { self.addEventListener("message", function (ev) { fn(ev.data); }); });'], { type: 'text/javascript' }));
    worker = new Worker(url);
    worker.onmessage = function (ev) { if (ev.data && ev.data.tulvoPlugin === 1) toHost(ev.data); };
    worker.onerror = function (ev) { if (ev.preventDefault) ev.preventDefault(); toHost({ tulvoPlugin: 1, kind: 'ran', error: String(ev.message || 'the plugin worker failed') }); };
  } catch (e) { worker = null; }
  if (!worker) {
    (${RUNTIME})(toHost, function (fn) {
      window.addEventListener('message', function (ev) { if (ev.source === host) fn(ev.data); });
    });
    return;
  }
  window.addEventListener('message', function (ev) {
    if (ev.source !== host) return;
    var m = ev.data;
    if (!m || m.tulvoHost !== 1) return;
    if (m.kind === 'stop') { worker.terminate(); return; }
    worker.postMessage(m);
  });
})();`;
