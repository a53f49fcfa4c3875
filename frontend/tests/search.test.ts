import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runSearch, type SearchDeps } from '../src/lib/search';
import type { Item } from '../src/lib/types';

const item = (category: string, path = ''): Item => ({ name: category, desc: '', path, icon: '', category });

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function deps(over: Partial<SearchDeps> = {}) {
  const shown: Item[][] = [];
  const d: SearchDeps = {
    search: vi.fn(async () => [item('app')]),
    fetchWeather: vi.fn(async () => [item('weather')]),
    searchGiphy: vi.fn(async () => [item('gif')]),
    hiddenTabs: () => [],
    show: (items) => shown.push(items),
    ...over,
  };
  return { d, shown };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('search pipeline', () => {
  it('searches local queries at once and web-service phrases after 300 ms', async () => {
    const { d } = deps();
    runSearch('calc', d);
    expect(d.search).toHaveBeenCalledWith('calc');
    runSearch('timer 5m', d);
    expect(d.search).toHaveBeenCalledWith('timer 5m');
    runSearch('weather oslo', d);
    expect(d.search).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(299);
    expect(d.search).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(d.search).toHaveBeenCalledWith('weather oslo');
  });

  it('drops the answer of a cancelled run and the pause of a superseded one', async () => {
    const first = deferred<Item[]>();
    const { d, shown } = deps({ search: vi.fn(() => first.promise) });
    const cancel = runSearch('calc', d);
    cancel();
    const cancelPhrase = runSearch('weather oslo', { ...d, search: vi.fn(async () => [item('calc')]) });
    cancelPhrase();
    await vi.advanceTimersByTimeAsync(400);
    first.resolve([item('app')]);
    await vi.runAllTimersAsync();
    expect(shown).toEqual([]);
  });

  it('shows an empty list when the back end fails and filters hidden tabs', async () => {
    const failing = deps({ search: vi.fn(async () => Promise.reject(new Error('down'))) });
    runSearch('x', failing.d);
    await vi.runAllTimersAsync();
    expect(failing.shown).toEqual([[]]);

    const hidden = deps({ search: vi.fn(async () => [item('note'), item('app')]), hiddenTabs: () => ['notes'] });
    runSearch('note', hidden.d);
    await vi.runAllTimersAsync();
    expect(hidden.shown).toEqual([[item('app')]]);
  });

  it('follows a lone weather or GIF placeholder with its real load', async () => {
    const w = deps({ search: vi.fn(async () => [item('weather_loading', 'Tokyo')]) });
    runSearch('wr', w.d);
    await vi.runAllTimersAsync();
    expect(w.d.fetchWeather).toHaveBeenCalledWith('Tokyo');
    expect(w.shown.map((s) => s[0].category)).toEqual(['weather_loading', 'weather']);

    const g = deps({ search: vi.fn(async () => [item('gif_loading', 'cats')]) });
    runSearch('gif', g.d);
    await vi.runAllTimersAsync();
    expect(g.d.searchGiphy).toHaveBeenCalledWith('cats');
  });

  it('lets page plugins answer first, but not for an empty query', async () => {
    const p = deps({ plugins: vi.fn(async () => [item('plugin')]) });
    runSearch('hey', p.d);
    await vi.runAllTimersAsync();
    expect(p.shown).toEqual([[item('plugin')]]);
    expect(p.d.search).not.toHaveBeenCalled();

    runSearch('', p.d);
    await vi.runAllTimersAsync();
    expect(p.d.search).toHaveBeenCalledWith('');
  });

  it('ignores answers that are not lists of records', async () => {
    const { d, shown } = deps({ search: vi.fn(async () => ({ nope: 1 }) as unknown as Item[]) });
    runSearch('x', d);
    await vi.runAllTimersAsync();
    expect(shown).toEqual([[]]);
  });
});
