import { describe, expect, it } from 'vitest';
import { nextTabStop } from '../src/lib/tabstops';

function fixture() {
  const root = document.createElement('div');
  root.innerHTML = `
    <input id="box">
    <div role="tablist"><button id="t1" tabindex="0">A</button><button id="t2" tabindex="-1">B</button></div>
    <div id="list" tabindex="0"><button id="inrow" tabindex="-1">x</button></div>
    <button id="off" disabled>no</button><span hidden><button id="gone">no</button></span>
    <button id="f1">f1</button><button id="f2">f2</button>`;
  document.body.appendChild(root);
  const $ = (id: string) => root.querySelector('#' + id);
  return { root, $ };
}

describe('tab stops', () => {
  it.each([
    // from, back, to
    ['box', false, 't1'],
    ['t1', false, 'list'],
    ['list', false, 'f1'], // disabled and hidden controls are skipped
    ['f2', false, 'box'], // wraps at the end
    ['box', true, 'f2'], // and at the start
    ['t2', false, 'list'], // a tab reached by the arrows goes on from its own place
    ['t2', true, 't1'],
    ['inrow', false, 'f1'], // a row's own button: out of the order, inside the list
  ] as const)('Tab from %s (back %s) goes to %s', (from, back, to) => {
    const { root, $ } = fixture();
    expect(nextTabStop(root, $(from), back)?.id).toBe(to);
    root.remove();
  });

  it('starts at either end when the focus is outside', () => {
    const { root } = fixture();
    expect(nextTabStop(root, document.body, false)?.id).toBe('box');
    expect(nextTabStop(root, null, true)?.id).toBe('f2');
    root.remove();
  });
});
