// The AI chat store: the conversations the page keeps for its whole life (they survive switching
// views), stored whole through SaveAIChats after every change and read once per page load.
//
// Answers stream: AskAIStream starts one, the back end sends "ai-delta" (no payload) when some
// answer has news, and the page reads its own with ReadAIStream(id, next) until it is done. An
// event may be missed (a reconnecting event stream), so a read also runs each second without one.
import * as api from './bridge';
import type { AIRoute } from './types';
import { logFailure } from './state.svelte';
import { onEvent } from './transport';

export interface ChatMessage {
  role: 'user' | 'ai';
  content: string;
  /** The answer failed: what arrived before (if anything) is `content`, and is not the answer. */
  error?: string;
  /** The user stopped the answer; `content` is what had arrived. */
  stopped?: boolean;
}

/** The answer being written, shown below the chat's messages until it is done. */
export interface LiveAnswer {
  chatId: number;
  content: string;
}

/** A read without an event after this long, in case an event was missed. */
const READ_EVERY_MS = 1000;
export interface Chat {
  id: number;
  title: string;
  messages: ChatMessage[];
}

const TITLE_CHARS = 30;
export const NEW_CHAT_TITLE = 'New Chat';

/** The first 30 characters (code points, so an emoji is never cut in half). */
export function chatTitle(text: string): string {
  return [...text].slice(0, TITLE_CHARS).join('');
}

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** Stored chats as the page accepts them: a list of well-formed records, or null. */
export function parseChats(text: string): Chat[] | null {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(data)) return null;
  const out: Chat[] = [];
  for (const c of data) {
    if (!c || typeof c !== 'object' || !Number.isInteger(c.id) || typeof c.title !== 'string') return null;
    if (!Array.isArray(c.messages)) return null;
    const messages: ChatMessage[] = [];
    for (const m of c.messages) {
      if (!m || (m.role !== 'user' && m.role !== 'ai') || typeof m.content !== 'string') return null;
      const msg: ChatMessage = { role: m.role, content: m.content };
      if (typeof m.error === 'string' && m.error !== '') msg.error = m.error;
      if (m.stopped === true) msg.stopped = true;
      messages.push(msg);
    }
    out.push({ id: c.id, title: c.title, messages });
  }
  return out;
}

class AIChatStore {
  chats = $state<Chat[]>([{ id: 1, title: NEW_CHAT_TITLE, messages: [] }]);
  nextId = $state(2);
  selectedId = $state(1);
  busy = $state(false);
  live = $state<LiveAnswer | null>(null);
  /** Who answers, from the settings and the account; null until read. */
  route = $state<AIRoute | null>(null);
  private loading: Promise<void> | null = null;
  private streamId = 0;
  private stopping = false;
  private wake: (() => void) | null = null;
  private woken = false; // news came while no wait was running

  /** Back to the state of a fresh page load (tests). */
  reset() {
    this.chats = [{ id: 1, title: NEW_CHAT_TITLE, messages: [] }];
    this.nextId = 2;
    this.selectedId = 1;
    this.busy = false;
    this.live = null;
    this.route = null;
    this.loading = null;
    this.streamId = 0;
    this.stopping = false;
  }

  /** Reads who answers now (the settings or the account may have changed since). */
  async loadRoute(): Promise<void> {
    try {
      this.route = await api.GetAIRoute();
    } catch (e) {
      logFailure('GetAIRoute', e);
    }
  }

  get selected(): Chat | undefined {
    return this.chats.find((c) => c.id === this.selectedId);
  }

  /** Reads the stored chats once per page load; later calls wait for the same read. */
  load(): Promise<void> {
    this.loading ??= (async () => {
      try {
        const stored = parseChats(await api.LoadAIChats());
        if (stored && stored.length > 0) {
          this.chats = stored;
          this.nextId = Math.max(...stored.map((c) => c.id)) + 1;
          this.selectedId = stored[0].id;
        }
      } catch (e) {
        logFailure('LoadAIChats', e);
      }
    })();
    return this.loading;
  }

  save() {
    api.SaveAIChats(JSON.stringify(this.chats)).catch((e) => logFailure('SaveAIChats', e));
  }

  private create(title: string): Chat {
    const chat: Chat = { id: this.nextId, title, messages: [] };
    this.nextId += 1;
    this.chats = [chat, ...this.chats];
    this.selectedId = chat.id;
    return this.chats[0];
  }

  newChat() {
    this.create(NEW_CHAT_TITLE);
    this.save();
  }

  select(id: number) {
    this.selectedId = id;
  }

  deleteChat(id: number) {
    if (this.chats.length <= 1) return;
    this.chats = this.chats.filter((c) => c.id !== id);
    if (this.chats.length === 0) this.create(NEW_CHAT_TITLE);
    if (!this.chats.some((c) => c.id === this.selectedId)) this.selectedId = this.chats[0].id;
    this.save();
  }

  /** Asks in the selected chat (or the one given); `rename` titles the chat with the question. */
  async ask(question: string, rename = true, chatId = this.selectedId): Promise<void> {
    const text = question.trim();
    const chat = this.chats.find((c) => c.id === chatId);
    if (!text || this.busy || !chat) return;
    chat.messages.push({ role: 'user', content: text });
    if (rename) chat.title = chatTitle(text);
    this.busy = true;
    this.stopping = false;
    this.live = { chatId: chat.id, content: '' };
    const reply = await this.stream(text);
    chat.messages.push(reply);
    this.live = null;
    this.busy = false;
    this.save();
  }

  /** Ends the answer in flight; what arrived stays as the answer, marked stopped. */
  stop() {
    if (!this.busy || this.stopping) return;
    this.stopping = true;
    if (this.streamId) api.CancelAIStream(this.streamId).catch((e) => logFailure('CancelAIStream', e));
    this.rouse();
  }

  private rouse() {
    this.woken = true;
    this.wake?.();
  }

  // One answer, read until it is done; never throws.
  private async stream(text: string): Promise<ChatMessage> {
    let id: number;
    try {
      id = await api.AskAIStream(text);
    } catch (e) {
      return { role: 'ai', content: '', error: errorText(e) };
    }
    this.streamId = id;
    if (this.stopping) api.CancelAIStream(id).catch((e) => logFailure('CancelAIStream', e));
    let content = '';
    let next = 0;
    const off = onEvent('ai-delta', () => this.rouse());
    try {
      for (;;) {
        this.woken = false;
        const c = await api.ReadAIStream(id, next);
        content += c.text;
        next = c.next;
        if (this.live) this.live.content = content;
        if (c.done) {
          const reply: ChatMessage = { role: 'ai', content: c.error ? content : content.trimEnd() };
          if (c.error) reply.error = c.error;
          else if (c.stopped) reply.stopped = true;
          return reply;
        }
        // Stopped: the answer ends with what is here, whatever the back end still winds down.
        if (this.stopping) return { role: 'ai', content: content.trimEnd(), stopped: true };
        if (!this.woken)
          await new Promise<void>((resolve) => {
            const timer = setTimeout(done, READ_EVERY_MS);
            function done() {
              clearTimeout(timer);
              resolve();
            }
            this.wake = done;
          });
        this.wake = null;
        if (this.stopping) return { role: 'ai', content: content.trimEnd(), stopped: true };
      }
    } catch (e) {
      return { role: 'ai', content, error: errorText(e) };
    } finally {
      off();
      this.wake = null;
      this.streamId = 0;
    }
  }

  /** An "ai" item chosen in the search: a chat of its own, asked 50 ms later. */
  async askFromSearch(question: string): Promise<void> {
    await this.load();
    if (this.busy || !question.trim()) return;
    const chat = this.create(chatTitle(question));
    await new Promise((r) => setTimeout(r, 50));
    await this.ask(question, false, chat.id);
  }
}

export const aiChat = new AIChatStore();

/** Listens for "tulvo-ai-ask" for the page's whole life; answers the remover. */
export function listenForAsks(): () => void {
  const onAsk = (e: Event) => {
    const q = (e as CustomEvent).detail;
    if (typeof q === 'string') void aiChat.askFromSearch(q);
  };
  window.addEventListener('tulvo-ai-ask', onAsk);
  return () => window.removeEventListener('tulvo-ai-ask', onAsk);
}
