// Tab and Shift+Tab walk the launcher's controls in document order (search box, tabs, results,
// footer) and wrap around at either end instead of leaving the page.

const STOPS = 'a[href], button, input, select, textarea, iframe, [tabindex]';

function isStop(el: Element): el is HTMLElement {
  if (!(el instanceof HTMLElement) || el.tabIndex < 0 || (el as HTMLButtonElement).disabled) return false;
  if (el.closest('[hidden], [inert]')) return false;
  // Where the browser lays out the page, a control that is not drawn is no stop.
  const visible = (el as HTMLElement & { checkVisibility?: () => boolean }).checkVisibility;
  return typeof visible === 'function' ? visible.call(el) : true;
}

/** The launcher's tab stops in order. */
export function tabStops(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll(STOPS)].filter(isStop);
}

/** Where Tab (or Shift+Tab, `back`) moves the focus from `from`; null when there is no stop. */
export function nextTabStop(root: HTMLElement, from: Element | null, back: boolean): HTMLElement | null {
  const stops = tabStops(root);
  if (stops.length === 0) return null;
  const at = from ? stops.findIndex((s) => s === from || s.contains(from)) : -1;
  if (at >= 0) return stops[(at + (back ? -1 : 1) + stops.length) % stops.length];
  // Focus on a control out of the order (a tab reached by the arrows, a row's button): the next
  // stop is the one that follows it in the document.
  if (from && root.contains(from)) {
    const after = stops.findIndex((s) => (from.compareDocumentPosition(s) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0);
    if (back) return stops[(after < 0 ? stops.length : after) - 1] ?? stops[stops.length - 1];
    return stops[after < 0 ? 0 : after];
  }
  return back ? stops[stops.length - 1] : stops[0];
}
