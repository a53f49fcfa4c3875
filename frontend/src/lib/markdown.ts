// Assistant answers: GitHub-flavoured Markdown (single line breaks kept), then sanitised with
// DOMPurify's default rules, so an answer can never run script in the page.
import { Marked } from 'marked';
import DOMPurify from 'dompurify';

const md = new Marked({ gfm: true, breaks: true, async: false });

export function renderMarkdown(text: string): string {
  const html = md.parse(text ?? '') as string;
  return DOMPurify.sanitize(html);
}
