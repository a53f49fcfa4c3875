// Where the keyboard goes when a view opens, and keys typed before the view can take them.
// Views fill in after their first back-end answers, so the first control is looked for again as
// the view's content changes, until it has the focus or the user moves it elsewhere.

const TEXT_FIELD =
  'input:not([type]), input[type=text], input[type=search], input[type=password], input[type=url], textarea';
const CONTROL = 'button, [href], input, select, textarea, [tabindex]';

const usable = (el: Element): el is HTMLElement =>
  el instanceof HTMLElement && !(el as HTMLInputElement).disabled && el.tabIndex >= 0 && !el.closest('[hidden], [inert]');

export const isTextField = (el: Element | null): el is HTMLInputElement | HTMLTextAreaElement =>
  el instanceof HTMLElement && el.matches(TEXT_FIELD);

function first(root: ParentNode, selector: string): HTMLElement | null {
  for (const el of root.querySelectorAll(selector)) if (usable(el)) return el;
  return null;
}

/** A view's first control: the one it marks (data-autofocus), else its first text field, else
 *  its list, else whatever comes first. */
export function firstControl(root: ParentNode): HTMLElement | null {
  return first(root, '[data-autofocus]') ?? first(root, TEXT_FIELD) ?? first(root, '[role=listbox]') ?? first(root, CONTROL);
}

/** Types `text` into a field at its caret, as the browser would (an input event follows). */
export function insertText(el: HTMLInputElement | HTMLTextAreaElement, text: string) {
  const end = el.value.length;
  const from = el.selectionStart ?? end;
  const to = el.selectionEnd ?? end;
  el.setRangeText(text, from, to, 'end');
  el.dispatchEvent(new Event('input', { bubbles: true }));
}

/**
 * Focus for the views shown inside `root`. `open()` after each change of view; `type(text)` for
 * text typed at the view while its field does not have the focus: it lands in the field, in
 * order, once the field is there.
 */
export class ViewFocus {
  private armed = false;
  private pending = '';
  private focused: HTMLElement | null = null;
  private observer: MutationObserver | null = null;

  constructor(private readonly root: () => HTMLElement | null) {}

  open() {
    this.pending = '';
    this.focused = null;
    this.armed = true;
    this.watch();
    this.settle();
  }

  type(text: string) {
    this.pending += text;
    this.armed = true;
    this.watch();
    this.settle();
  }

  /** The user clicked or moved the focus: the view's own start no longer applies. */
  release() {
    this.armed = false;
    this.pending = '';
    this.observer?.disconnect();
    this.observer = null;
  }

  private watch() {
    const root = this.root();
    if (this.observer || !root || typeof MutationObserver === 'undefined') return;
    this.observer = new MutationObserver(() => this.settle());
    this.observer.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['disabled'] });
  }

  private settle() {
    if (!this.armed) return;
    const root = this.root();
    if (!root) return;
    // The focus moved away from where it was put (the user, or the view to a control of its own);
    // only a focused control that left the page (the view redrew it) is replaced.
    const active = document.activeElement;
    if (this.focused && active !== this.focused && active instanceof HTMLElement && active !== document.body) {
      if (this.pending && isTextField(active) && root.contains(active)) this.flush(active);
      this.release();
      return;
    }
    const el = firstControl(root);
    if (!el) return;
    if (this.pending) {
      if (!isTextField(el)) return;
      el.focus();
      this.flush(el);
      this.release();
      return;
    }
    if (el !== this.focused) {
      el.focus();
      this.focused = el;
    }
    // A plain button may be a placeholder shown until the view's list or field arrives.
    if (el.matches('[data-autofocus], [role=listbox]') || isTextField(el)) this.release();
  }

  private flush(el: HTMLInputElement | HTMLTextAreaElement) {
    const text = this.pending;
    this.pending = '';
    insertText(el, text);
  }
}
