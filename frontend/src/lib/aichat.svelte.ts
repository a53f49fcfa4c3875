// The AI chat store: the conversations the page keeps for its whole life (they survive switching
// views), stored whole through SaveAIChats after every change and read once per page load.
import * as api from './bridge';
import { logFailure } from './state.svelte';

export interface ChatMessage {
  role: 'user' | 'ai';
  content: string;
}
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
      messages.push({ role: m.role, content: m.content });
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
  private loading: Promise<void> | null = null;

  /** Back to the state of a fresh page load (tests). */
  reset() {
    this.chats = [{ id: 1, title: NEW_CHAT_TITLE, messages: [] }];
    this.nextId = 2;
    this.selectedId = 1;
    this.busy = false;
    this.loading = null;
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
    let reply: string;
    try {
      reply = await api.AskAI(text);
    } catch (e) {
      reply = errorText(e);
    }
    chat.messages.push({ role: 'ai', content: reply });
    this.busy = false;
    this.save();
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
