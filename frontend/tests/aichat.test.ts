import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';

// A back end that streams: `answer(q)` settles the whole answer (a rejection fails it), and a test
// can also push pieces with `push` and end with `end`. ReadAIStream answers what is there after
// the offset, as the back end does; "ai-delta" listeners are told on each push.
type Stream = { text: string; done: boolean; error: string; stopped: boolean };
let stored = '[]';
let answer: (q: string) => Promise<string> = async (q) => `**echo** ${q}`;
let streams = new Map<number, Stream>();
let nextStream = 1;
const deltaListeners = new Set<() => void>();
const tell = () => deltaListeners.forEach((fn) => fn());
function push(id: number, text: string) {
  streams.get(id)!.text += text;
  tell();
}
function end(id: number, how: Partial<Stream> = {}) {
  Object.assign(streams.get(id)!, { done: true }, how);
  tell();
}
vi.mock('../src/lib/transport', () => ({
  onEvent: (name: string, fn: () => void) => {
    if (name === 'ai-delta') deltaListeners.add(fn);
    return () => deltaListeners.delete(fn);
  },
}));
vi.mock('../src/lib/bridge', () => ({
  LoadAIChats: vi.fn(async () => stored),
  SaveAIChats: vi.fn(async () => null),
  AskAIStream: vi.fn(async (q: string) => {
    const id = nextStream++;
    streams.set(id, { text: '', done: false, error: '', stopped: false });
    answer(q).then(
      (a) => (push(id, a), end(id)),
      (e) => end(id, { error: String(e) }),
    );
    return id;
  }),
  ReadAIStream: vi.fn(async (id: number, from: number) => {
    const s = streams.get(id)!;
    return { text: s.text.slice(from), next: s.text.length, done: s.done, stopped: s.stopped, error: s.error };
  }),
  CancelAIStream: vi.fn(async (id: number) => {
    const s = streams.get(id)!;
    s.done = s.stopped = true;
    return true;
  }),
  GetAIRoute: vi.fn(async () => ({ provider: 'openai', name: 'OpenAI', model: 'gpt-4o-mini' })),
  Launch: vi.fn(async () => null),
  PasteClipboardEntry: vi.fn(async () => null),
  LockVault: vi.fn(async () => null),
}));

import * as api from '../src/lib/bridge';
import * as store from '../src/lib/aichat.svelte';
import View from '../src/views/AIChatView.svelte';

// The store lives for the page's whole life: each test starts from a fresh page load.
async function freshPage() {
  store.aiChat.reset();
  const r = render(View);
  await vi.waitFor(() => expect(api.LoadAIChats).toHaveBeenCalled());
  await Promise.resolve();
  return { ...store, ...r };
}
const lastSaved = () => JSON.parse((api.SaveAIChats as any).mock.calls.at(-1)[0]);
const titles = (c: HTMLElement) => [...c.querySelectorAll('.chat .title')].map((e) => e.textContent);

beforeEach(() => {
  vi.clearAllMocks();
  stored = '[]';
  answer = async (q) => `**echo** ${q}`;
  streams = new Map();
  nextStream = 1;
});
afterEach(cleanup);

describe('AI chat store', () => {
  it('starts with one empty chat for an empty or unreadable store', async () => {
    for (const text of ['[]', 'not json', '{"id":1}', '[{"id":"x","title":"a","messages":[]}]']) {
      stored = text;
      const { aiChat, container } = await freshPage();
      expect(aiChat.chats.map((c) => c.title)).toEqual(['New Chat']);
      expect(container.querySelector('.placeholder')?.textContent).toContain('Ask anything');
      await vi.waitFor(() =>
        expect(container.querySelector('.placeholder')?.textContent).toContain('Powered by OpenAI · gpt-4o-mini'),
      );
      cleanup();
    }
  });

  it('continues the ids after the largest stored one and selects the first chat', async () => {
    stored = JSON.stringify([3, 7, 5].map((id) => ({ id, title: `c${id}`, messages: [] })));
    const { aiChat, container, getByText } = await freshPage();
    await vi.waitFor(() => expect(titles(container)).toEqual(['c3', 'c7', 'c5']));
    expect(aiChat.selectedId).toBe(3);
    await fireEvent.click(getByText('+ New Chat'));
    expect(aiChat.chats[0]).toEqual({ id: 8, title: 'New Chat', messages: [] });
    expect(lastSaved()[0].id).toBe(8);
  });
});

describe('AI chat view', () => {
  it('asks, titles the chat with 30 characters and renders the answer as Markdown', async () => {
    const { container, aiChat } = await freshPage();
    const input = container.querySelector('input') as HTMLInputElement;
    const q = 'What is the capital of France, and why is it?'; // 45 characters
    await fireEvent.input(input, { target: { value: q } });
    let release!: () => void;
    answer = (x) => new Promise((r) => (release = () => r(`**Paris.** ${x.length}`)));
    await fireEvent.keyDown(input, { key: 'Enter' });
    expect(input.value).toBe('');
    await vi.waitFor(() => expect(container.querySelector('.thinking')?.textContent).toContain('Thinking...'));
    expect(input.disabled).toBe(true);
    expect(container.querySelector('.send.stop')).not.toBeNull();
    release();
    await vi.waitFor(() => expect(container.querySelector('.bubble.ai .md strong')?.textContent).toBe('Paris.'));
    expect(aiChat.chats[0].title).toBe(q.slice(0, 30));
    expect(container.querySelector('.bubble.user .text')?.textContent).toBe(q);
    expect([...container.querySelectorAll('.bubble .label')].map((e) => e.textContent)).toEqual(['You', 'AI']);
    expect(lastSaved()).toEqual([
      { id: 1, title: q.slice(0, 30), messages: [{ role: 'user', content: q }, { role: 'ai', content: '**Paris.** 45' }] },
    ]);
    expect(input.disabled).toBe(false);
  });

  it('shows a failed answer as a failure, never as answer text', async () => {
    answer = async () => Promise.reject('AI Chat Error. Try later.');
    const { container, aiChat } = await freshPage();
    const input = container.querySelector('input') as HTMLInputElement;
    await fireEvent.input(input, { target: { value: 'hi' } });
    await fireEvent.click(container.querySelector('.send')!);
    await vi.waitFor(() => expect(container.querySelector('.bubble.ai .failed')?.textContent).toContain('AI Chat Error. Try later.'));
    expect(container.querySelector('.bubble.ai .md')).toBeNull();
    expect(aiChat.chats[0].messages[1]).toEqual({ role: 'ai', content: '', error: 'AI Chat Error. Try later.' });
  });

  it('renders pieces as they arrive, sanitised, and keeps them when the stream fails', async () => {
    answer = () => new Promise(() => {}); // the test drives the stream
    const { container, aiChat } = await freshPage();
    const input = container.querySelector('input') as HTMLInputElement;
    await fireEvent.input(input, { target: { value: 'hi' } });
    await fireEvent.keyDown(input, { key: 'Enter' });
    await vi.waitFor(() => expect(api.AskAIStream).toHaveBeenCalled());
    push(1, '**Par');
    await vi.waitFor(() => expect(container.querySelector('.bubble.streaming .md')?.textContent).toContain('**Par'));
    push(1, 'is** <img src=x onerror="window.__pwned=3"><form><input name=p></form>');
    await vi.waitFor(() => expect(container.querySelector('.bubble.streaming .md strong')?.textContent).toBe('Paris'));
    const md = container.querySelector('.bubble.streaming .md')!;
    expect(md.innerHTML).not.toContain('onerror');
    expect(md.querySelector('form, input, img')).toBeNull();
    expect((window as any).__pwned).toBeUndefined();
    end(1, { error: 'AI Chat Error. Try later.' });
    await vi.waitFor(() => expect(aiChat.busy).toBe(false));
    const bubble = container.querySelector('.bubble.ai:not(.streaming)')!;
    expect(bubble.querySelector('.md strong')?.textContent).toBe('Paris');
    expect(bubble.querySelector('.failed')?.textContent).toContain('AI Chat Error. Try later.');
    expect(lastSaved()[0].messages[1].error).toBe('AI Chat Error. Try later.');
  });

  it('Esc and the stop button end the answer and keep what arrived', async () => {
    answer = () => new Promise(() => {});
    const { container, aiChat } = await freshPage();
    const input = container.querySelector('input') as HTMLInputElement;
    for (const [n, how] of [[1, 'esc'], [2, 'button']] as const) {
      await fireEvent.input(input, { target: { value: 'q' + n } });
      await fireEvent.keyDown(input, { key: 'Enter' });
      await vi.waitFor(() => expect(api.AskAIStream).toHaveBeenCalledTimes(n));
      push(n, 'half an answer');
      await vi.waitFor(() => expect(container.querySelector('.bubble.streaming')).not.toBeNull());
      const leave = vi.fn();
      window.addEventListener('keydown', leave);
      if (how === 'esc') await fireEvent.keyDown(window, { key: 'Escape' });
      else await fireEvent.click(container.querySelector('.send.stop')!);
      window.removeEventListener('keydown', leave);
      await vi.waitFor(() => expect(aiChat.busy).toBe(false));
      expect(leave).not.toHaveBeenCalled(); // Esc stopped the answer, it did not leave the view
      expect(api.CancelAIStream).toHaveBeenLastCalledWith(n);
      expect(aiChat.chats[0].messages.at(-1)).toEqual({ role: 'ai', content: 'half an answer', stopped: true });
    }
    expect(container.querySelectorAll('.stopped-note')).toHaveLength(2);
  });

  it('renders a 10 MB answer streamed in many pieces, cut for display', async () => {
    answer = () => new Promise(() => {});
    const { container, aiChat } = await freshPage();
    const input = container.querySelector('input') as HTMLInputElement;
    await fireEvent.input(input, { target: { value: 'big' } });
    await fireEvent.keyDown(input, { key: 'Enter' });
    await vi.waitFor(() => expect(api.AskAIStream).toHaveBeenCalled());
    const piece = 'word '.repeat(2000);
    for (let i = 0; i < 1000; i++) push(1, piece);
    end(1);
    await vi.waitFor(() => expect(aiChat.busy).toBe(false), { timeout: 30_000 });
    expect(aiChat.chats[0].messages[1].content.length).toBe(10_000_000 - 1);
    expect(container.querySelector('.bubble.ai .cut-note')).not.toBeNull();
  }, 60_000);

  it('drops scripts, opens links as web items and copies code', async () => {
    answer = async () =>
      'See [docs](https://example.com/x) <script>window.__pwned = 1</script><img src="x" onerror="window.__pwned = 2">\n\n```js\nconsole.log(1)\n```\n\n![pic](https://img.example/p.png)';
    const { container } = await freshPage();
    const input = container.querySelector('input') as HTMLInputElement;
    await fireEvent.input(input, { target: { value: 'x' } });
    await fireEvent.keyDown(input, { key: 'Enter' });
    await vi.waitFor(() => expect(container.querySelector('.bubble.ai:not(.streaming) a')).not.toBeNull());
    const md = container.querySelector('.bubble.ai:not(.streaming) .md')!;
    expect(md.innerHTML).not.toContain('<script');
    expect(md.innerHTML).not.toContain('onerror');
    expect((window as any).__pwned).toBeUndefined();

    await fireEvent.click(md.querySelector('a')!);
    expect(api.Launch).toHaveBeenCalledWith({
      name: 'https://example.com/x', desc: '', path: 'https://example.com/x', icon: 'web', category: 'web',
    });
    await fireEvent.click(md.querySelector('pre button.copy-code')!);
    expect(api.PasteClipboardEntry).toHaveBeenCalledWith('console.log(1)\n');
    expect(md.querySelector('img')).toBeNull();
    await fireEvent.contextMenu(md.querySelector('.md-image')!);
    expect(api.PasteClipboardEntry).toHaveBeenLastCalledWith('https://img.example/p.png');
    await fireEvent.click(md.querySelector('.md-image')!);
    expect(md.querySelector('img')?.getAttribute('src')).toBe('https://img.example/p.png');
  });

  it('opens a saved chat of hostile answers, and its non-web links open nothing', async () => {
    const answers = [
      Array.from({ length: 3000 }, (_, i) => '  '.repeat(i) + '- item').join('\n'),
      '>'.repeat(5000) + ' deep',
      'x'.repeat(3_000_000),
      '[run](C:\\Windows\\System32\\calc.exe) [share](<\\\\srv\\s\\a.exe>) [f](file:///etc/passwd) <form><input></form>',
    ];
    stored = JSON.stringify([{ id: 1, title: 't', messages: answers.map((content) => ({ role: 'ai', content })) }]);
    const { container } = await freshPage();
    await vi.waitFor(() => expect(container.querySelectorAll('.bubble.ai').length).toBe(4));
    expect(container.querySelectorAll('.cut-note').length).toBe(3);
    expect(container.querySelector('.input-line input')).not.toBeNull();
    expect(container.querySelector('.bubble.ai input, .bubble.ai form')).toBeNull();
    for (const a of container.querySelectorAll('.bubble.ai a')) await fireEvent.click(a);
    expect(api.Launch).not.toHaveBeenCalled();
  }, 60_000);

  it('offers delete only with two chats; deleting the selected one selects the other', async () => {
    const { container, aiChat, getByText } = await freshPage();
    expect(container.querySelector('.delete')).toBeNull();
    await fireEvent.click(getByText('+ New Chat'));
    expect(aiChat.selectedId).toBe(2);
    const dels = container.querySelectorAll('.delete');
    expect(dels).toHaveLength(2);
    await fireEvent.click(dels[0]);
    expect(aiChat.chats.map((c) => c.id)).toEqual([1]);
    expect(aiChat.selectedId).toBe(1);
    expect(container.querySelector('.delete')).toBeNull();
  });

  it('asks an "ai" item from the search in a chat of its own, never while busy', async () => {
    const { aiChat, listenForAsks } = await freshPage();
    const off = listenForAsks();
    let release!: () => void;
    answer = (q) => new Promise((r) => (release = () => r('A: ' + q)));
    window.dispatchEvent(new CustomEvent('tulvo-ai-ask', { detail: 'how far is the moon from the earth' }));
    await vi.waitFor(() => expect(aiChat.busy).toBe(true));
    expect(aiChat.chats[0].title).toBe('how far is the moon from the e');
    window.dispatchEvent(new CustomEvent('tulvo-ai-ask', { detail: 'second' }));
    await new Promise((r) => setTimeout(r, 80));
    expect(aiChat.chats).toHaveLength(2);
    release();
    await vi.waitFor(() => expect(aiChat.busy).toBe(false));
    expect(aiChat.chats[0].messages.map((m) => m.content)).toEqual([
      'how far is the moon from the earth', 'A: how far is the moon from the earth',
    ]);
    off();
  });
});
