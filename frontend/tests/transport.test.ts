import { afterEach, describe, expect, it, vi } from 'vitest';
import { call, onEvent } from '../src/lib/transport';

afterEach(() => {
  delete (window as any).webkit;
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
});
