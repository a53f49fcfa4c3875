import { afterEach, describe, expect, it } from 'vitest';
import { firstControl, ViewFocus } from '../src/lib/viewfocus';

const roots: HTMLElement[] = [];
function root(html: string) {
  const r = document.createElement('main');
  r.innerHTML = html;
  document.body.appendChild(r);
  roots.push(r);
  return r;
}
// MutationObserver callbacks run as microtasks.
const settle = () => new Promise((r) => setTimeout(r, 0));
afterEach(() => roots.splice(0).forEach((r) => r.remove()));

describe('a view\'s first control', () => {
  it.each([
    ['<button id=b>x</button><div role=listbox tabindex=0 id=l></div><input id=i><div id=a data-autofocus tabindex=0></div>', 'a'],
    ['<button id=b>x</button><div role=listbox tabindex=0 id=l></div><input type=checkbox><input id=i>', 'i'],
    ['<button id=b>x</button><input id=i disabled><div role=listbox tabindex=0 id=l></div>', 'l'],
    ['<input type=range id=r><button id=b>x</button>', 'r'],
    ['<span hidden><input id=h></span><button id=b>x</button>', 'b'],
    ['<p>nothing</p>', undefined],
  ])('%s → %s', (html, id) => expect(firstControl(root(html))?.id).toBe(id));
});

describe('view focus', () => {
  it('moves from a placeholder button to the list once it arrives', async () => {
    const r = root('<button id=new>+ New</button>');
    const f = new ViewFocus(() => r);
    f.open();
    expect(document.activeElement?.id).toBe('new');
    r.insertAdjacentHTML('afterbegin', '<div role=listbox tabindex=0 id=list></div>');
    await settle();
    expect(document.activeElement?.id).toBe('list');
    // Settled on the list: later changes leave the focus alone.
    r.insertAdjacentHTML('afterbegin', '<input id=late>');
    await settle();
    expect(document.activeElement?.id).toBe('list');
  });

  it('keeps keys typed before the view\'s field exists and types them into it in order', async () => {
    const r = root('');
    const f = new ViewFocus(() => r);
    f.open();
    f.type('p');
    f.type('w');
    r.innerHTML = '<button>x</button>';
    await settle();
    r.insertAdjacentHTML('beforeend', '<input id=field>');
    await settle();
    const field = r.querySelector('input')!;
    expect(document.activeElement).toBe(field);
    expect(field.value).toBe('pw');
    f.type('!');
    expect(field.value).toBe('pw!');
  });

  it('leaves the focus where the user put it', async () => {
    const r = root('<button id=new>+ New</button>');
    const outside = root('<button id=footer>f</button>');
    const f = new ViewFocus(() => r);
    f.open();
    outside.querySelector('button')!.focus();
    r.innerHTML = '<button id=other>+ New</button>';
    await settle();
    expect(document.activeElement?.id).toBe('footer');
  });
});
