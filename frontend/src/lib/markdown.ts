// Assistant answers: GitHub-flavoured Markdown (single line breaks kept), reduced to text with
// links. An answer comes from outside, and a saved one is rendered at every open of the view, so:
// - the sanitiser keeps an allow-list of text elements: no forms or controls, no style elements or
//   attributes, no classes or ids; links only to http, https and mailto;
// - images never load on their own: an https image becomes a placeholder the user clicks;
// - the text is cut at a size bound and its nesting (quotes, lists) at a depth bound before the
//   parser sees it (the parser recurses per level), and the result's element depth is bounded too;
// - a render that fails anyway answers the text as plain text.
import { Marked } from 'marked';
import DOMPurify from 'dompurify';

/** Characters of one answer that are rendered; the rest is cut with a note. */
export const MAX_ANSWER_CHARS = 100_000;
/** Quote and list markers one line may open. */
export const MAX_LINE_NESTING = 16;
/** Columns of indentation one line may carry (2-space lists: 32 levels). */
const MAX_INDENT = 64;
/** Element depth of the rendered answer; deeper parts become their text. */
export const MAX_ELEMENT_DEPTH = 40;

const ALLOWED_TAGS = [
  'a', 'b', 'blockquote', 'br', 'code', 'del', 'em', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'i',
  'img', 'kbd', 'li', 'ol', 'p', 'pre', 's', 'strong', 'sub', 'sup', 'table', 'tbody', 'td', 'th',
  'thead', 'tr', 'ul',
];
const ALLOWED_ATTR = ['href', 'title', 'alt', 'src', 'start', 'align'];
const LINK_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

const md = new Marked({ gfm: true, breaks: true, async: false });
const RAW_TAGS = new Set(ALLOWED_TAGS.filter((t) => t !== 'img' && t !== 'a'));
const RAW_TEXT = /<(script|style|textarea|title|xmp|iframe|noembed|noframes|noscript|template)\b[^>]*>[\s\S]*?(?:<\/\1\s*>|$)/gi;

function attr(tag: string, name: string): string | null {
  const m = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)'|([^\\s"'>]+))`, 'i').exec(tag);
  if (!m) return null;
  return (m[1] ?? m[2] ?? m[3]).replace(/&amp;/g, '&');
}

/**
 * Raw HTML in an answer, before any parser sees it: a tag of the allow-list loses its attributes
 * (a link keeps a web address, an image its https source and text), any other tag, script and
 * style content and comments go, and a stray bracket is text. The page's policy refuses inline
 * styles and handlers even while a sanitiser parses them, so they never reach one (the sanitiser
 * still runs after).
 */
export function bareHtml(text: string): string {
  return text
    .replace(RAW_TEXT, '')
    .replace(/<!--[\s\S]*?(?:-->|$)|<(\/?)([a-zA-Z][a-zA-Z0-9]*)\b(?:[^>"']|"[^"]*"|'[^']*')*>|[<>]/g, (m, close, tag) => {
      if (!tag) return m.startsWith('<!--') ? '' : escapeHtml(m);
      const t = tag.toLowerCase();
      if (RAW_TAGS.has(t)) return `<${close}${t}>`;
      if (t === 'a') {
        if (close) return '</a>';
        const href = safeLink(attr(m, 'href'));
        return href ? `<a href="${escapeHtml(href)}">` : '<a>';
      }
      if (t === 'img' && !close) {
        const src = safeImage(attr(m, 'src'));
        return src ? `<img src="${escapeHtml(src)}" alt="${escapeHtml(attr(m, 'alt') ?? '')}">` : '';
      }
      return '';
    });
}

md.use({
  renderer: {
    // Task lists: a mark instead of a form control.
    checkbox: ({ checked }: { checked: boolean }) => (checked ? '☑ ' : '☐ '),
    html: ({ text }: { text: string }) => bareHtml(text),
  },
});

/** The address of a link an answer may open (http, https, mailto), normalised; null otherwise. */
export function safeLink(href: string | null | undefined): string | null {
  if (!href) return null;
  let u: URL;
  try {
    u = new URL(href.trim());
  } catch {
    return null;
  }
  if (!LINK_SCHEMES.has(u.protocol)) return null;
  if (u.protocol !== 'mailto:' && (!u.hostname || u.username || u.password)) return null;
  return u.href;
}

/** An image address an answer may show after a click: https only. */
export function safeImage(src: string | null | undefined): string | null {
  const u = safeLink(src);
  return u && u.startsWith('https:') ? u : null;
}

/** The first `max` characters, never splitting a surrogate pair. */
export function cutText(text: string, max: number): { text: string; cut: boolean } {
  if (text.length <= max) return { text, cut: false };
  let end = max;
  const c = text.charCodeAt(end - 1);
  if (c >= 0xd800 && c <= 0xdbff) end--;
  return { text: text.slice(0, end), cut: true };
}

const FENCE = /^(`{3,}|~{3,})/;
const MARKER = /^(?:[-*+]|\d{1,9}[.)])(?=[ \t]|$)/;

/**
 * Caps what each line opens: at most MAX_LINE_NESTING quote and list markers and MAX_INDENT
 * columns of each indentation run. Lines inside fenced code keep their indentation.
 */
export function boundNesting(text: string): { text: string; cut: boolean } {
  let cut = false;
  let fence = '';
  const lines = text.split('\n');
  for (let n = 0; n < lines.length; n++) {
    const line = lines[n];
    let out = '';
    let p = 0;
    let quotes = 0;
    let markers = 0;
    let changed = false;
    while (p < line.length) {
      const ch = line[p];
      if (ch === ' ' || ch === '\t') {
        let cols = 0;
        let q = p;
        while (q < line.length && (line[q] === ' ' || line[q] === '\t')) {
          cols = line[q] === '\t' ? cols + 4 - (cols % 4) : cols + 1;
          q++;
        }
        if (fence || cols <= MAX_INDENT) out += line.slice(p, q);
        else {
          out += ' '.repeat(MAX_INDENT);
          cut = changed = true;
        }
        p = q;
      } else if (ch === '>') {
        if (++quotes <= MAX_LINE_NESTING) out += ch;
        else cut = changed = true;
        p++;
      } else if (!fence && MARKER.test(line.slice(p, p + 12))) {
        const m = MARKER.exec(line.slice(p, p + 12))![0];
        if (++markers <= MAX_LINE_NESTING) out += m;
        else cut = changed = true;
        p += m.length;
      } else break;
    }
    const rest = line.slice(p);
    const f = FENCE.exec(rest);
    if (f) {
      if (!fence) fence = f[1];
      else if (f[1][0] === fence[0] && f[1].length >= fence.length && rest.trim() === f[1]) fence = '';
    }
    if (changed) lines[n] = out + rest;
  }
  return { text: cut ? lines.join('\n') : text, cut };
}

function escapeHtml(s: string): string {
  return s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** The text as a plain paragraph: what is shown when the Markdown cannot be rendered. */
export function plainHtml(text: string): string {
  return `<p class="md-plain">${escapeHtml(cutText(text ?? '', MAX_ANSWER_CHARS).text)}</p>`;
}

let hooked = false;
function hook() {
  if (hooked) return;
  hooked = true;
  DOMPurify.addHook('afterSanitizeAttributes', (node) => {
    const el = node as Element;
    if (el.tagName === 'A') {
      const href = safeLink(el.getAttribute('href'));
      if (href) el.setAttribute('href', href);
      else el.removeAttribute('href');
    }
  });
}

/** Elements deeper than the bound become their text; images become click-to-show placeholders. */
function finish(root: DocumentFragment, imageLabel: string): boolean {
  let cut = false;
  const stack: Array<[Element, number]> = [];
  for (const c of Array.from(root.children)) stack.push([c, 1]);
  while (stack.length) {
    const [el, depth] = stack.pop()!;
    if (depth > MAX_ELEMENT_DEPTH) {
      el.replaceWith(el.ownerDocument.createTextNode(el.textContent ?? ''));
      cut = true;
      continue;
    }
    if (el.tagName === 'A' && !el.hasAttribute('href')) {
      // A link to something other than the web or mail: its text only, so it does not look live.
      el.replaceWith(el.ownerDocument.createTextNode(el.textContent ?? ''));
      continue;
    }
    if (el.tagName === 'IMG') {
      const src = safeImage(el.getAttribute('src'));
      const alt = el.getAttribute('alt') ?? '';
      if (!src) {
        el.replaceWith(el.ownerDocument.createTextNode(alt));
        continue;
      }
      const ph = el.ownerDocument.createElement('span');
      ph.className = 'md-image';
      ph.setAttribute('role', 'button');
      ph.setAttribute('tabindex', '0');
      ph.dataset.src = src;
      if (alt) ph.dataset.alt = alt;
      ph.title = src;
      ph.textContent = `🖼 ${alt || imageLabel}`;
      el.replaceWith(ph);
      continue;
    }
    for (const c of Array.from(el.children)) stack.push([c, depth + 1]);
  }
  return cut;
}

export interface Rendered {
  html: string;
  /** Part of the answer was left out (size or nesting). */
  cut: boolean;
  /** The answer could not be rendered and `html` is its plain text. */
  plain: boolean;
}

/** An assistant answer as safe HTML: text, lists, code, tables and links; bounded in size and depth. */
export function renderAnswer(text: string, imageLabel = 'Image'): Rendered {
  const source = typeof text === 'string' ? text : '';
  try {
    hook();
    const sized = cutText(source, MAX_ANSWER_CHARS);
    const nested = boundNesting(sized.text);
    const html = md.parse(nested.text) as string;
    const frag = DOMPurify.sanitize(html, {
      ALLOWED_TAGS,
      ALLOWED_ATTR,
      ALLOW_DATA_ATTR: false,
      ALLOW_ARIA_ATTR: false,
      ALLOWED_URI_REGEXP: /^(?:https?:|mailto:)/i,
      RETURN_DOM_FRAGMENT: true,
    }) as unknown as DocumentFragment;
    const deep = finish(frag, imageLabel);
    const box = document.createElement('div');
    box.appendChild(frag);
    return { html: box.innerHTML, cut: sized.cut || nested.cut || deep, plain: false };
  } catch {
    return { html: plainHtml(source), cut: source.length > MAX_ANSWER_CHARS, plain: true };
  }
}

/** The HTML of an answer (see renderAnswer). */
export function renderMarkdown(text: string): string {
  return renderAnswer(text).html;
}
