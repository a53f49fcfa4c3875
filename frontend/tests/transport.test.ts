import { afterEach, describe, expect, it, vi } from 'vitest';
import { adoptToken, call, onEvent, sseEvents } from '../src/lib/transport';

afterEach(() => {
  delete (window as any).webkit;
  delete (window as any).chrome;
  vi.unstubAllGlobals();
});

describe('transport', () => {
  it('posts to the web view and settles by id, in any order', async () => {
    const sent: any[] = [];
    (window as any).webkit = { messageHandlers: { tulvo: { postMessage: (m: unknown) => sent.push(m) } } };
    const a = call('Search', ['x']);
    const b = call('VaultExists', []);
    expect(sent.map((m) => m.method)).toEqual(['Search', 'VaultExists']);
    window.__tulvoReply!(sent[1].id, false, 'vault not initialized');
    window.__tulvoReply!(sent[0].id, true, [{ name: 'n' }]);
    window.__tulvoReply!(sent[0].id, true, 'ignored second reply');
    await expect(a).resolves.toEqual([{ name: 'n' }]);
    await expect(b).rejects.toThrow('vault not initialized');
  });

  it('uses POST /api/call without a web view and turns {"error"} into a failure', async () => {
    const fetchMock = vi.fn(async (_url: string, init: any) => {
      const body = JSON.parse(init.body);
      const answer = body.method === 'Bad' ? { error: 'unknown method: Bad' } : { result: body.args.length };
      return new Response(JSON.stringify(answer), { status: 200 });
    });
    vi.stubGlobal('fetch', fetchMock);
    await expect(call('Two', [1, 2])).resolves.toBe(2);
    await expect(call('Bad', [])).rejects.toThrow('unknown method: Bad');
    expect(fetchMock.mock.calls[0][0]).toBe('/api/call');
  });

  it('delivers shell events to subscribers until they leave', () => {
    (window as any).webkit = { messageHandlers: { tulvo: { postMessage: () => {} } } };
    const seen: string[] = [];
    const off = onEvent('clipboard-changed', () => seen.push('clip'));
    window.__tulvoEvent!('clipboard-changed');
    window.__tulvoEvent!('auth-changed');
    off();
    window.__tulvoEvent!('clipboard-changed');
    expect(seen).toEqual(['clip']);
  });

  it('in serve mode counts the event stream\'s (re)opening as changed results', async () => {
    const streams: ReadableStreamDefaultController<Uint8Array>[] = [];
    const fetchMock = vi.fn(async (_url: string, _init: any) => {
      const body = new ReadableStream<Uint8Array>({ start: (c) => void streams.push(c) });
      return new Response(body, { status: 200, headers: { 'Content-Type': 'text/event-stream' } });
    });
    vi.stubGlobal('fetch', fetchMock);
    vi.stubGlobal('BroadcastChannel', undefined);
    vi.resetModules();
    const t = await import('../src/lib/transport');
    const seen: string[] = [];
    t.onEvent('results-changed', () => seen.push('results'));
    t.onEvent('clipboard-changed', () => seen.push('clip'));
    await vi.waitFor(() => expect(seen).toEqual(['results']));
    expect(fetchMock.mock.calls[0][0]).toBe('/api/events');
    const enc = new TextEncoder();
    streams[0].enqueue(enc.encode('event: clipboard-changed\ndata: \n\nevent: results-'));
    streams[0].enqueue(enc.encode('changed\ndata: \n\n'));
    await vi.waitFor(() => expect(seen).toEqual(['results', 'clip', 'results']));
    // A dropped stream is opened again, and that counts as a change too.
    streams[0].close();
    await vi.waitFor(() => expect(seen).toEqual(['results', 'clip', 'results', 'results']), { timeout: 5000 });
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('talks to a WebView2 host through posted messages both ways', async () => {
    const sent: any[] = [];
    let deliver: (ev: { data: unknown }) => void = () => {};
    (window as any).chrome = {
      webview: {
        postMessage: (m: unknown) => sent.push(m),
        addEventListener: (_type: string, fn: typeof deliver) => (deliver = fn),
      },
    };
    vi.resetModules();
    const t = await import('../src/lib/transport');
    const a = t.call('Search', ['q']);
    const b = t.call('Launch', [{}]);
    const seen: string[] = [];
    t.onEvent('auth-changed', () => seen.push('auth'));
    // What the host sends: C++ hostReplyMessage / hostEventMessage.
    deliver({ data: JSON.stringify({ id: sent[1].id, ok: false, payload: 'no such item' }) });
    deliver({ data: JSON.stringify({ id: sent[0].id, ok: true, payload: [{ name: 'n' }] }) });
    deliver({ data: '{"event":"auth-changed"}' });
    for (const junk of ['not json', '{"id":"x"}', 42, null, '[1]']) deliver({ data: junk });
    await expect(a).resolves.toEqual([{ name: 'n' }]);
    await expect(b).rejects.toThrow('no such item');
    expect(seen).toEqual(['auth']);
    expect(sent[0]).toEqual({ id: sent[0].id, method: 'Search', args: ['q'] });
  });

  it('takes the serve token out of the address into this tab, and sends it only as a header', async () => {
    sessionStorage.clear();
    history.replaceState(null, '', '/?token=t0k&x=1#view=notes');
    expect(adoptToken()).toBe('t0k');
    expect(location.href).not.toContain('t0k');
    expect(location.search + location.hash).toBe('?x=1#view=notes');
    // A reload of the same tab finds it in session storage.
    expect(adoptToken()).toBe('t0k');
    history.replaceState(null, '', '/');

    vi.resetModules();
    history.replaceState(null, '', '/?token=secret');
    const fresh = await import('../src/lib/transport');
    expect(document.baseURI).not.toContain('secret');
    const fetchMock = vi.fn(async (..._a: any[]) => new Response('{"result":1}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    await fresh.call('GetVersion', []);
    const init = fetchMock.mock.calls[0][1];
    expect(init.headers.Authorization).toBe('Bearer secret');
    expect(init.credentials).toBe('omit');
    expect(String(fetchMock.mock.calls[0][0])).not.toContain('secret');
    history.replaceState(null, '', '/');
    sessionStorage.clear();
  });

  it('reads event names from server-sent-event text, across chunk boundaries', () => {
    let got = sseEvents('event: clipboard-changed\ndata: \n\nevent: auth-ch');
    expect(got.names).toEqual(['clipboard-changed']);
    got = sseEvents(got.rest + 'anged\r\ndata: \r\n\r\n: ping\n\n');
    expect(got.names).toEqual(['auth-changed']);
    expect(got.rest).toBe('');
  });
});
