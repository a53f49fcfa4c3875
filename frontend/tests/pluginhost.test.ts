import { describe, expect, it, vi } from 'vitest';
import { FRAME_BOOTSTRAP, MAX_ITEMS, MAX_REGISTRATIONS, PluginHost, fetchAnswer, selects, type HostDeps, type PluginFrame } from '../src/lib/pluginhost';
import type { JSPluginManifest } from '../src/lib/types';

// The real frame bootstrap, run against a stand-in window: messages cross as structured clones,
// asynchronously, as between a page and its frame.
function bootFrame(): PluginFrame {
  const listeners: ((ev: { source: unknown; data: unknown }) => void)[] = [];
  const parent = {
    postMessage(m: unknown) {
      const data = structuredClone(m);
      setTimeout(() => frame.onMessage?.(data), 0);
    },
  };
  const fakeWindow = { parent, addEventListener: (_: string, fn: (ev: any) => void) => listeners.push(fn) };
  const frame: PluginFrame = {
    onMessage: null,
    post(m) {
      const data = structuredClone(m);
      setTimeout(() => listeners.forEach((fn) => fn({ source: parent, data })), 0);
    },
    remove() {},
  };
  setTimeout(() => new Function('window', FRAME_BOOTSTRAP)(fakeWindow), 0);
  return frame;
}

const manifest = (id: string, keywords: string[] = [], hasView = false): JSPluginManifest => ({
  name: id, id, icon: '', description: '', keywords, hasView, version: '', main: 'index.js', view: '',
});

function host(plugins: Record<string, string>, over: Partial<HostDeps> = {}) {
  const log = vi.fn();
  const deps: HostDeps = {
    getPlugins: async () => Object.keys(plugins).map((id) => manifest(id, id === 'kw' ? ['w'] : [])),
    loadCode: async (id) => plugins[id] ?? '',
    loadView: async () => '',
    readFile: vi.fn(async () => 'file text'),
    writeFile: vi.fn(async () => true),
    notify: vi.fn(async () => {}),
    fetch: vi.fn(async () => '{"a":1}'),
    copy: vi.fn(async () => {}),
    toast: vi.fn(),
    makeFrame: () => bootFrame(),
    log,
    ...over,
  };
  return { h: new PluginHost(deps), deps, log };
}

const answer = (name: string) => `async search(q) { return [{ name: '${name}', desc: q, path: 'p', icon: '', category: 'calc' }]; }`;

describe('page-plugin host', () => {
  it('selects by keyword, passes the query as typed and goes on after an empty answer', async () => {
    const { h } = host({
      kw: `Tulvo.register({ id: 'kw', ${answer('from kw')} });`,
      colon: `Tulvo.register({ id: 'colon', keywords: [':'], ${answer('colon')} });`,
      empty: `Tulvo.register({ id: 'empty', keywords: ['W'], async search() { return []; } });`,
    });
    await h.load();
    const cases: [string, string | null][] = [
      ['w', 'from kw'], ['W cats', 'from kw'], [' w ', 'from kw'], ['wx', null], [':smile', 'colon'], ['x:', null], ['', null],
    ];
    for (const [q, want] of cases) {
      const items = await h.search(q);
      expect(items[0]?.name ?? null, q).toBe(want);
      if (want === 'from kw') expect(items[0].desc).toBe(q);
    }
  });

  it('a failing or hanging search answers "Plugin error"; a throwing plugin spares the others', async () => {
    const { h, log } = host({
      broken: `throw new Error('boom at load');`,
      fails: `Tulvo.register({ id: 'fails', keywords: ['f'], async search() { throw new Error('bad key'); } });`,
      hangs: `Tulvo.register({ id: 'hangs', keywords: ['h'], search() { return new Promise(() => {}); } });`,
      kw: `Tulvo.register({ id: 'kw', ${answer('fine')} });`,
    });
    await h.load();
    expect(log).toHaveBeenCalledWith('Plugin broken:', 'running the code failed', 'boom at load');
    expect(await h.search('f x')).toEqual([{ name: 'Plugin error', desc: 'bad key', icon: '❌', category: 'calc', path: '' }]);
    const started = Date.now();
    expect((await h.search('h'))[0]).toMatchObject({ name: 'Plugin error', desc: 'timeout' });
    expect(Date.now() - started).toBeGreaterThanOrEqual(2900);
    expect((await h.search('w'))[0].name).toBe('fine');
    await h.search('f');
    expect(log.mock.calls.filter((c) => c[0] === 'Plugin fails:')).toHaveLength(1);
  }, 10000);

  it('hides the host page from plugin code and keeps definitions to their own plugin', async () => {
    const { h } = host({
      kw: `Tulvo.register({ id: 'kw', async search() {
              return [{ name: [typeof go, typeof process, typeof require, typeof module, Object.isFrozen(Tulvo)].join(','),
                        desc: '', path: '', icon: '', category: 'calc' }]; } });`,
      thief: `Tulvo.register({ id: 'kw', keywords: ['w'], ${answer('stolen')} });
              Tulvo.register({ id: 'extra', name: 'Extra', renderView() { return '<b>x</b>'; } });`,
    });
    await h.load();
    expect((await h.search('w'))[0].name).toBe('undefined,undefined,undefined,undefined,true');
    expect(h.tabs()).toEqual([{ id: 'extra', name: 'Extra', icon: '🔌' }]);
    expect(await h.viewHtml('extra')).toBe('<b>x</b>');
    expect(await h.viewHtml('nope')).toBeNull();
  });

  it('services check their arguments and serve only the calling plugin', async () => {
    const code = `Tulvo.register({ id: 'kw', async search() {
      const r = [];
      r.push(await Tulvo.readFile('kw', 'a.txt'), await Tulvo.readFile('other', 'a.txt'), await Tulvo.readFile('kw', 5));
      r.push(await Tulvo.writeFile('kw', 's.json', '{}'), await Tulvo.writeFile('other', 's.json', '{}'),
             await Tulvo.writeFile('kw', 'big', 'x'.repeat(1000001)));
      await Tulvo.notify('t'.repeat(201), 'm'); await Tulvo.notify('title', 'message');
      await Tulvo.copyToClipboard('x'.repeat(100001)); await Tulvo.copyToClipboard('copied');
      await Tulvo.showToast('y'.repeat(501)); await Tulvo.showToast('hi');
      r.push(await Tulvo.fetch('ftp://x'), await Tulvo.fetch('https://x'));
      return [{ name: JSON.stringify(r), desc: '', path: '', icon: '', category: 'calc' }]; } });`;
    const { h, deps } = host({ kw: code });
    await h.load();
    const got = JSON.parse((await h.search('w'))[0].name);
    expect(got).toEqual(['file text', '', '', true, false, false, null, { a: 1 }]);
    expect(deps.readFile).toHaveBeenCalledTimes(1);
    expect(deps.writeFile).toHaveBeenCalledTimes(1);
    expect(deps.notify).toHaveBeenCalledExactlyOnceWith('title', 'message');
    expect(deps.copy).toHaveBeenCalledExactlyOnceWith('copied');
    expect(deps.toast).toHaveBeenCalledExactlyOnceWith('hi', 1500);
    expect(deps.fetch).toHaveBeenCalledExactlyOnceWith('https://x');
  });
});

describe('page-plugin limits', () => {
  // A frame whose plugin registers and then never answers again, as a worker in a busy loop.
  function busyFrame(): PluginFrame {
    const f: PluginFrame = {
      onMessage: null,
      post(m: any) {
        if (m.kind !== 'run') return;
        setTimeout(() => {
          f.onMessage?.({ tulvoPlugin: 1, kind: 'register', def: { id: 'busy', name: 'Busy', icon: '', keywords: ['b'], search: true, renderView: false } });
          f.onMessage?.({ tulvoPlugin: 1, kind: 'ran' });
        }, 0);
      },
      remove() {},
    };
    setTimeout(() => f.onMessage?.({ tulvoPlugin: 1, kind: 'ready' }), 0);
    return f;
  }

  it('stops a plugin that stops answering, tells the user, and spares the others', async () => {
    const frames: Array<() => PluginFrame> = [busyFrame, bootFrame];
    const { h, deps } = host(
      { busy: 'x', kw: `Tulvo.register({ id: 'kw', ${answer('fine')} });` },
      { makeFrame: () => frames.shift()!(), pingMs: 20, hangMs: 300 },
    );
    await h.load();
    const first = await h.search('b');
    expect(first).toEqual([expect.objectContaining({ name: 'Plugin error', desc: expect.stringContaining('stopped answering') })]);
    expect(deps.toast).toHaveBeenCalledWith(expect.stringContaining('Plugin Busy: the plugin stopped answering'), 4000);
    expect((await h.search('b'))[0].desc).toContain('stopped answering');
    expect((await h.search('w'))[0].name).toBe('fine');
  });

  it('closes a view that stops answering and says why; a view that answers stays', async () => {
    // A view frame as the real one behaves: it says "ready", then answers pings until its script hangs.
    const removed: string[] = [];
    const pinged: Record<string, number> = {};
    function viewFrame(hangsAfter: number, name: string): PluginFrame {
      let pings = 0;
      const f: PluginFrame = {
        onMessage: null,
        post(m: any) {
          if (m?.kind !== 'ping') return;
          pinged[name] = ++pings;
          if (pings < hangsAfter) setTimeout(() => f.onMessage?.({ tulvoPlugin: 1, kind: 'pong' }), 0);
        },
        remove: () => void removed.push(name),
      };
      setTimeout(() => f.onMessage?.({ tulvoPlugin: 1, kind: 'ready' }), 0);
      return f;
    }
    const frames = [() => viewFrame(3, 'a'), () => viewFrame(Infinity, 'b')];
    const { h, deps } = host({}, { makeFrame: () => frames.shift()!(), pingMs: 20, hangMs: 200 });
    const stoppedA = vi.fn();
    const stoppedB = vi.fn();
    h.openView('loops', '<script>while(true){}</script>', undefined, stoppedA);
    const b = h.openView('fine', '<p>ok</p>', undefined, stoppedB);
    await vi.waitFor(() => expect(stoppedA).toHaveBeenCalledWith('the view stopped answering (0.2 s) and was closed'), { timeout: 3000 });
    await vi.waitFor(() => expect(removed).toContain('a'));
    expect(deps.toast).toHaveBeenCalledWith(expect.stringContaining('the view stopped answering'), 4000);
    // The answering view has been watched past a whole hang window (200 ms of 20 ms pings) since
    // the other was closed, and is still open.
    const seen = pinged.b ?? 0;
    await vi.waitFor(() => expect(pinged.b).toBeGreaterThan(seen + 12), { timeout: 10000 });
    expect(stoppedB).not.toHaveBeenCalled();
    expect(removed).not.toContain('b');
    b.remove();
  });

  it('bounds registrations and answers', async () => {
    const { h } = host({
      kw: `Tulvo.register({ id: 'kw', async search() {
             return [{ name: 'n'.repeat(16 << 20), desc: '', path: '', icon: '', category: 'calc', iconData: 'd'.repeat(2000000) },
                     ...Array.from({ length: 500 }, (_, i) => ({ name: 'r' + i, desc: '', path: '', icon: '', category: 'calc' }))]; } });
           for (let i = 0; i < 3000; i++) Tulvo.register({ id: 'tab' + i, renderView() { return 'x'; } });`,
    });
    await h.load();
    expect(h.tabs().length).toBe(MAX_REGISTRATIONS - 1);
    const items = await h.search('w');
    expect(items.length).toBe(MAX_ITEMS);
    expect(items[0].name.length).toBe(1000);
    expect(items[0].iconData).toBeUndefined();
  }, 20000);
});

describe('plugin helpers', () => {
  it('keyword selection', () => {
    expect(selects('w', 'w', 'w')).toBe(true);
    expect(selects('W', 'w cats', 'w cats')).toBe(true);
    expect(selects('w', 'wx', 'wx')).toBe(false);
    expect(selects(':', ':rocket', ':rocket')).toBe(true);
    expect(selects(':', ':rocket', ' :rocket')).toBe(false);
    expect(selects('', 'x', 'x')).toBe(false);
  });

  it('fetch answers', async () => {
    const text = (t: string) => async () => t;
    expect(await fetchAnswer('ftp://x', text('a'))).toBeNull();
    expect(await fetchAnswer(42, text('a'))).toBeNull();
    expect(await fetchAnswer('http://x', text(''))).toBeNull();
    expect(await fetchAnswer('http://x', text('plain'))).toBe('plain');
    expect(await fetchAnswer('http://x', text('[1,2]'))).toEqual([1, 2]);
    expect(await fetchAnswer('http://x', async () => Promise.reject(new Error('x')))).toBeNull();
  });
});
