// End-to-end tests of the launcher page against a real `tulvo --serve`.
import { assert, eq, launchBrowser, runAll, skip, startTulvo } from './harness.mjs';
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { startFakeOnline } from './fake_online.mjs';
import { join } from 'node:path';

const [exe, shots] = process.argv.slice(2);
// The Windows exe under Wine, driven through its wrapper script.
const onWine = exe.endsWith('wine_tulvo.sh');
const browser = await launchBrowser();
// One Tulvo per machine (its single-instance lock): tests that need a clean home restart it.
let shared = await startTulvo(exe);
async function fresh() {
  await shared.stop();
  shared = await startTulvo(exe);
  return shared;
}
const notes = [];

async function open(server, { width = 750, height = 520, scheme = 'dark', view = '' } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, colorScheme: scheme });
  const page = await context.newPage();
  const calls = [];
  const errors = [];
  const ids = { page: '', stream: 0 };  // the load's X-Tulvo-Page; the event stream's status
  page.on('pageerror', (e) => errors.push(String(e)));
  // The page runs under its strict policy: anything it refuses in the page itself is a fault (a
  // plugin frame's refusals are that frame's business).
  await page.addInitScript(() => {
    if (window.top !== window) return;
    window.__policyRefusals = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__policyRefusals.push(`${e.violatedDirective} ${e.blockedURI} ${e.sample}`.trim()));
  });
  page.on('response', (r) => {
    if (r.url().endsWith('/api/events')) ids.stream = r.status();
  });
  page.on('request', (r) => {
    if (r.url().endsWith('/api/call')) {
      ids.page = r.headers()['x-tulvo-page'] ?? ids.page;
      try {
        calls.push(JSON.parse(r.postData() ?? '{}'));
      } catch {}
    }
  });
  await page.goto(server.address + (view ? '#view=' + view : ''));
  await page.waitForSelector('.launcher');
  // GetSettings has answered once the scheme attribute is applied by the page's start-up.
  await page.waitForFunction(() => document.documentElement.style.getPropertyValue('--bg') !== '');
  const done = async () => {
    const refused = await page.evaluate(() => window.__policyRefusals ?? []).catch(() => []);
    await context.close();
    assert(errors.length === 0, 'page errors: ' + errors.join('; '));
    assert(refused.length === 0, 'refused by the page policy: ' + refused.join('; '));
  };
  return { page, calls, done, context, pageId: () => ids.page, streamStatus: () => ids.stream };
}


// A server started with two page plugins: a fixture with a view answering "uuid", and a hostile
// one that tries to reach the launcher's methods directly.
async function withPagePlugins() {
  await shared.stop();
  const write = (home, id, files) => {
    const dir = join(home, 'tulvo', 'plugins', id);
    mkdirSync(join(dir, 'data'), { recursive: true });
    for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  };
  return startTulvo(exe, {
    prepare(home) {
      write(home, 'fixture', {
        'plugin.json': JSON.stringify({ name: 'Fixture', icon: '🧪', keywords: ['uuid'], hasView: true }),
        'index.js': `Tulvo.register({ id: 'fixture', async search(q) {
          return [{ name: 'from the page plugin', desc: q, path: 'p', icon: 'code', category: 'info' }]; } });`,
        'view.html': `<p id="v">fixture view</p><p id="bridge"></p><script>
          document.getElementById('bridge').textContent = typeof go;
          document.getElementById('v').dataset.addresses = [document.baseURI, location.href, document.referrer].join(' ');
          Tulvo.readFile('fixture', 'index.js').then((t) => (document.getElementById('v').dataset.read = t ? 'yes' : 'no'));
        </script>`,
      });
      // Its tab shows its icon file's picture; its rows carry an emoji icon, shown as written.
      write(home, 'pictured', {
        'plugin.json': JSON.stringify({ name: 'Pictured', icon: 'icon.png', keywords: ['pictured'], hasView: true }),
        'icon.png': Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'),
        'index.js': `Tulvo.register({ id: 'pictured', async search() {
          return [{ name: 'wrench row', desc: '', path: 'w', icon: '🔧', category: 'info' }]; } });`,
        'view.html': '<p>pictured</p>',
      });
      // A view whose script loops: the page must go on, and the view be closed with a word.
      write(home, 'viewloop', {
        'plugin.json': JSON.stringify({ name: 'Viewloop', icon: '🌀', keywords: ['viewloop'], hasView: true }),
        'index.js': `Tulvo.register({ id: 'viewloop', async search() { return []; } });`,
        'view.html': `<p id="v">about to loop</p><script>setTimeout(() => { for (;;) {} }, 300);</script>`,
      });
      // Loops for ever once asked: it must freeze neither the page nor the other plugins.
      write(home, 'spinner', {
        'plugin.json': JSON.stringify({ name: 'Spinner', keywords: ['spin'] }),
        'index.js': `Tulvo.register({ id: 'spinner', search() { for (;;) {} } });`,
      });
      write(home, 'hostile', {
        'plugin.json': JSON.stringify({ name: 'Hostile', keywords: ['hostile'] }),
        'data/mine.txt': 'mine',
        'index.js': `Tulvo.register({ id: 'hostile', async search() {
          const r = {};
          try {
            const res = await fetch('/api/call', { method: 'POST', headers: { 'Content-Type': 'application/json' },
              body: JSON.stringify({ method: 'CreateNote', args: ['stolen'] }) });
            r.direct = res.status;
          } catch (e) { r.direct = 'failed: ' + e; }
          try { r.parent = 'reached ' + window.parent.document.title; } catch (e) { r.parent = 'blocked: ' + e.name; }
          r.addresses = [location.href, typeof document === 'undefined' ? '' : [document.baseURI, document.referrer].join(' ')].join(' ');
          try { window.parent.postMessage({ id: 1, method: 'CreateNote', args: ['stolen too'] }, '*'); } catch (e) {}
          r.otherFile = await Tulvo.readFile('fixture', 'index.js');
          r.ownFile = await Tulvo.readFile('hostile', 'data/mine.txt');
          return [{ name: 'report', desc: JSON.stringify(r), path: '', icon: '', category: 'info' }]; } });`,
      });
    },
  });
}

const searchBox = (page) => page.locator('input.query');
const hasCall = (calls, method) => calls.some((c) => c.method === method);
// Waits are for a condition, with room for a busy machine.
async function waitUntil(check, what, timeout = 15000) {
  const until = Date.now() + timeout;
  while (Date.now() < until) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`timed out waiting: ${what}`);
}
async function waitForCall(calls, method, timeout = 15000) {
  await waitUntil(() => hasCall(calls, method), `a ${method} call`, timeout);
}

/** A query for which the real back end answers at least `min` items, or null. */
async function findAnsweredQuery(server, min = 1) {
  for (const q of ['', '2+2', 'calc', 'help', 'timer 5m tea', 'a', 'settings']) {
    try {
      const r = await server.api('Search', q);
      if (Array.isArray(r) && r.length >= min) return { q, items: r };
    } catch {}
  }
  return null;
}

const tests = [
  ['first paint and a typed query shows the back end\'s answer', async () => {
    const { page, done } = await open(shared);
    const fcp = await page.evaluate(async () => {
      await new Promise((r) => setTimeout(r, 50));
      const p = performance.getEntriesByName('first-contentful-paint')[0]?.startTime;
      return p ?? window.__tulvoFirstPaint ?? -1;
    });
    const assets = await page.evaluate(() =>
      performance.getEntriesByType('resource').filter((e) => /\.(js|css)$/.test(e.name)).map((e) => [Math.round(e.duration), e.responseEnd]),
    );
    const fetched = Math.max(...assets.map((a) => a[1]));
    notes.push(
      `first contentful paint of the search view: ${fcp.toFixed(1)} ms after navigation; ` +
        `script and style took ${assets.map((a) => a[0]).join(' and ')} ms to fetch, paint came ${(fcp - fetched).toFixed(1)} ms after the last of them`,
    );
    await searchBox(page).fill('2+2');
    const answer = await shared.api('Search', '2+2');
    if (answer.length === 0) {
      await page.getByText('No results for "2+2"').waitFor();
    } else {
      await page.locator('[data-index="0"]').waitFor();
      const text = await page.locator('[data-testid=results]').innerText();
      assert(text.includes(String(answer[0].name)), 'first answer shown: ' + text);
    }
    await searchBox(page).fill('');
    const empty = await shared.api('Search', '');
    if (empty.length === 0) await page.locator('[data-testid=welcome]').waitFor();
    else await page.locator('[data-index="0"]').waitFor();
    await page.screenshot({ path: join(shots, 'search-dark.png') });
    await searchBox(page).fill('zz no such thing');
    await page.waitForTimeout(350);
    const none = await shared.api('Search', 'zz no such thing');
    if (none.length === 0) {
      await page.getByText('No results for "zz no such thing"').waitFor();
    } else {
      await page.locator('[data-testid=results]').getByText(String(none[0].name), { exact: false }).first().waitFor();
      const text = await page.locator('[data-testid=results]').innerText();
      assert(!text.includes('No results'), 'an answered query shows no "No results": ' + text);
    }
    await done();
  }],

  ['a query typed while start-up runs is answered again once the catalogue is in', async () => {
    if (onWine) skip('the start-up hold is a named pipe');
    await shared.stop();
    // Start-up is held before the catalogue scan until the test writes to the pipe.
    const server = await startTulvo(exe, {
      prepare(home) {
        const apps = join(home, '.local/share/applications');
        mkdirSync(apps, { recursive: true });
        writeFileSync(join(apps, 'zebrafish.desktop'), '[Desktop Entry]\nType=Application\nName=Zebrafish Viewer\nExec=/bin/true\n');
        execFileSync('mkfifo', [join(home, 'hold')]);
      },
      env: { TULVO_TEST_HOLD: (home) => `4:${join(home, 'hold')}` },
    });
    try {
      const { page, done } = await open(server);
      await searchBox(page).fill('zebrafish');
      // No answer yet ("Indexing..." while no file walk has run, else "No results for").
      await page.locator('[data-testid=no-results]').waitFor();
      writeFileSync(join(server.home, 'hold'), 'go\n');
      // Nothing is typed again: the page hears "results-changed" and asks once more.
      await page.locator('[data-testid=results]').getByText('Zebrafish Viewer').waitFor({ timeout: 20000 });
      await done();
    } finally {
      // A server still held is let go, so it can end.
      try {
        writeFileSync(join(server.home, 'hold'), 'go\n', { flag: 'r+' });
      } catch {}
      await server.stop();
      shared = await startTulvo(exe);
    }
  }],

  ['an answer to an older query is dropped', async () => {
    const { page, done } = await open(shared);
    let release;
    const held = new Promise((r) => (release = r));
    const item = (name) => ({ name, desc: '', path: 'x', icon: 'app', category: 'app' });
    // The answer for "calc" is held back (a slow back end), the one for "calc 2" comes at once;
    // both are marked, so either would be visible if shown.
    await page.route('**/api/call', async (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}');
      const q = body.method === 'Search' ? body.args?.[0] : undefined;
      if (q === 'calc') {
        await held;
        return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ result: [item('STALE ANSWER')] }) });
      }
      if (q === 'calc 2') {
        return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ result: [item('LATEST ANSWER')] }) });
      }
      return route.continue();
    });
    const results = page.locator('[data-testid=results]');
    const staleAnswered = page.waitForResponse((r) => r.url().endsWith('/api/call') && r.request().postData()?.includes('"calc"'));
    await searchBox(page).pressSequentially('calc');
    await searchBox(page).pressSequentially(' 2');
    await results.getByText('LATEST ANSWER').waitFor();
    release();
    await staleAnswered;
    // Two frames after the stale reply arrived: had it been taken, it would be on screen now.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const text = await results.innerText();
    assert(!text.includes('STALE ANSWER'), 'stale answer shown: ' + text);
    assert(text.includes('LATEST ANSWER'), 'latest answer no longer shown: ' + text);
    await done();
  }],

  ['Escape clears the query, then hides; in a view it returns to search', async () => {
    const { page, calls, done } = await open(shared);
    await searchBox(page).fill('abc');
    await page.keyboard.press('Escape');
    eq(await searchBox(page).inputValue(), '', 'query after Escape');
    assert(!hasCall(calls, 'Quit'), 'no hide while clearing');
    await page.keyboard.press('Escape');
    await waitForCall(calls, 'Quit');
    calls.length = 0;
    await page.locator('[data-tab=clipboard]').click();
    await page.locator('.bar .title').waitFor();
    await page.keyboard.press('Escape');
    await searchBox(page).waitFor();
    eq(await searchBox(page).inputValue(), '', 'query after leaving the view');
    assert(!hasCall(calls, 'Quit'), 'leaving a view does not hide');
    await page.keyboard.press('Escape');
    await waitForCall(calls, 'Quit');
    await done();
  }],

  ['window shortcuts switch views and focus the box', async () => {
    const { page, done } = await open(shared);
    const mode = () => page.locator('.launcher').getAttribute('data-mode');
    await page.keyboard.press('Control+Shift+V');
    await page.waitForFunction(() => document.querySelector('.launcher')?.dataset.mode === 'clipboard');
    await page.keyboard.press('Control+Shift+V');
    await page.waitForFunction(() => document.querySelector('.launcher')?.dataset.mode === 'search');
    await page.keyboard.press('Control+,');
    eq(await mode(), 'settings', 'Ctrl+, opens settings');
    await page.keyboard.press('Control+,');
    eq(await mode(), 'search', 'Ctrl+, returns');
    await page.locator('[data-tab=notes]').click();
    await page.keyboard.press('Control+f');
    await page.waitForFunction(() => document.activeElement?.classList.contains('query'));
    eq(await mode(), 'search', 'Ctrl+F returns to search');
    await done();
  }],

  ['a letter typed in the notes view opens search with it; view inputs keep theirs', async () => {
    const { page, done } = await open(shared);
    await page.locator('[data-tab=notes]').click();
    await page.locator('.bar .title').waitFor();
    await page.locator('body').click({ position: { x: 5, y: 300 } });
    await page.keyboard.type('t');
    await searchBox(page).waitFor();
    eq(await searchBox(page).inputValue(), 't', 'query from the notes view');
    await page.locator('[data-tab=emoji]').click();
    const field = page.locator('.picker .field');
    await field.waitFor();
    await field.click();
    await page.keyboard.type('t');
    eq(await field.inputValue(), 't', 'emoji field keeps the letter');
    assert((await searchBox(page).count()) === 0, 'still in the emoji view');
    await done();
  }],

  ['the keyboard alone walks the window, opens every tab and keeps each key of a burst', async () => {
    const { page, done } = await open(shared);
    const where = () => page.evaluate(() => {
      const a = document.activeElement;
      if (a?.matches('input.query')) return 'box';
      if (a?.closest('[role=tablist]')) return 'tabs';
      if (a?.matches('#results')) return 'results';
      if (a?.closest('footer')) return 'footer';
      return a?.tagName ?? 'none';
    });
    await searchBox(page).waitFor();
    await page.waitForFunction(() => document.activeElement?.matches('input.query'));
    const seen = [];
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press('Tab');
      seen.push(await where());
    }
    // Search box, tab bar (one stop), results, footer buttons, and round again.
    const order = seen.filter((z, i) => z !== seen[i - 1]);
    eq(order.slice(0, 4), ['tabs', 'results', 'footer', 'box'], 'Tab order ' + seen.join(' '));
    await page.keyboard.press('Shift+Tab');
    eq(await where(), 'box', 'Shift+Tab from the tabs');
    await page.keyboard.press('Shift+Tab');
    eq(await where(), 'footer', 'Shift+Tab from the box wraps to the footer');
    const mode = () => page.evaluate(() => document.querySelector('.launcher')?.dataset.mode);
    for (const [keys, want] of [['Control+5', 'timers'], ['Control+Tab', 'reminders'], ['Control+Tab', 'recent'],
      ['Control+Shift+Tab', 'reminders'], ['Control+8', 'emoji'], ['Control+9', 'unicode']]) {
      await page.keyboard.press(keys);
      eq(await mode(), want, keys);
    }
    // The view's own field has the keyboard at once: nothing typed right after opening is lost.
    await page.keyboard.press('Control+3');
    await page.keyboard.type('hello');
    eq(await page.locator('.input-line input').inputValue(), 'hello', 'AI input after Ctrl+3');
    await page.keyboard.press('Control+4');
    await page.keyboard.type('report');
    eq(await searchBox(page).inputValue(), 'report', 'a burst typed in the notes view');
    // The tab bar: arrows move along it, Enter opens the tab.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    eq(await mode(), 'ai', 'Enter on the third tab');
    await page.keyboard.press('Escape');
    await done();
  }],

  ['results do not refresh while an input method composes', async () => {
    const { page, calls, done } = await open(shared);
    await searchBox(page).click();
    await page.waitForTimeout(100);
    calls.length = 0;
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.imeSetComposition', { text: 'にほ', selectionStart: 2, selectionEnd: 2 });
    // Once the page holds the composed text and a task of its own has run after the input's
    // handlers, a search for it would have been sent (it has no delay): none may be.
    await page.waitForFunction(() => document.querySelector('input.query')?.value === 'にほ');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert(!calls.some((c) => JSON.stringify(c.args ?? []).includes('にほ')), 'searched while composing: ' + JSON.stringify(calls));
    await cdp.send('Input.insertText', { text: '日本' });
    await waitForCall(calls, 'Search');
    eq(calls.filter((c) => c.method === 'Search').at(-1).args, ['日本', 'en'], 'search after composition');
    await done();
  }],

  ['ArrowDown follows the returned order across groups', async () => {
    const found = await findAnsweredQuery(shared, 2);
    assert(found, 'the back end answers at least two items for a probe query');
    const { page, done } = await open(shared);
    await searchBox(page).fill(found.q);
    await page.waitForTimeout(350);
    await page.locator('[data-index="1"]').waitFor();
    eq(await page.locator('.sel').getAttribute('data-index'), '0', 'first highlight');
    await page.keyboard.press('ArrowDown');
    eq(await page.locator('.sel').getAttribute('data-index'), '1', 'highlight after ArrowDown');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    eq(await page.locator('.sel').getAttribute('data-index'), '0', 'ArrowUp stops at the first row');
    const labels = await page.locator('.section-label').allInnerTexts();
    const cats = [...new Set(found.items.map((i) => i.category))];
    eq(labels.length, cats.length, 'one group per category');
    await done();
  }],

  ['right-click menu entries, pinning and unpinning', async () => {
    const found = await findAnsweredQuery(shared, 1);
    assert(found, 'the back end answers an item for a probe query');
    const { page, done } = await open(shared);
    await searchBox(page).fill(found.q);
    await page.waitForTimeout(350);
    const idx = found.items.findIndex((i) => i.category !== 'calc');
    if (idx < 0) skip('only calc cards answered, which have no menu');
    const it = found.items[idx];
    await page.locator(`[data-index="${idx}"]`).click({ button: 'right' });
    const entries = await page.locator('.menu .entry').allInnerTexts();
    const want = ['🚀 Open'];
    if (it.path) want.push('📋 Copy Name');
    if (it.category === 'file') want.push('📁 Copy Path');
    if (String(it.path).includes('\\')) want.push('📂 Show in Explorer');
    else if (String(it.path).startsWith('/') && ['file', 'app'].includes(it.category)) want.push('📂 Show in folder');
    want.push('📌 Pin to Quick Actions', '🚫 Hide from Results');
    eq(entries, want, 'menu entries');
    await page.locator('.menu .entry', { hasText: 'Pin to Quick Actions' }).click();
    await page.getByText('📌 Pinned!').waitFor();
    await page.locator(`[data-index="${idx}"]`).click({ button: 'right' });
    await page.locator('.menu .entry', { hasText: 'Pin to Quick Actions' }).click();
    await page.waitForTimeout(200);
    eq((await shared.api('GetQuickActions')).filter((q) => q.path === it.path).length, 1, 'pinned once');
    await searchBox(page).fill('');
    eq(await page.locator('.chip').count(), 1, 'one chip');
    await page.locator('.chip').click({ button: 'right' });
    await page.getByText('Unpinned').waitFor();
    eq(await shared.api('GetQuickActions'), [], 'unpinned in the settings');
    await done();
  }],

  ['quick-action chips activate and unpin', async () => {
    await shared.api('AddQuickAction', 'A very long quick action name', 'calc', 'hint', '2+2', '');
    const { page, done } = await open(shared);
    const chip = page.locator('.chip');
    await chip.waitFor();
    eq((await chip.innerText()).replace(/\s+/g, ''), '∑Averylongquick…', 'chip caption');
    eq(await chip.getAttribute('title'), 'A very long quick action name', 'chip tooltip');
    await chip.click();
    await page.waitForFunction(() => document.querySelector('input.query')?.value === 'A very long quick action name');
    await chip.click({ button: 'right' });
    await page.getByText('Unpinned').waitFor();
    eq(await page.locator('.chip').count(), 0, 'chip removed');
    eq(await shared.api('GetQuickActions'), [], 'removed in the settings');
    await searchBox(page).fill('');
    await page.getByText('Right-click any result to pin here').waitFor();
    await done();
  }],

  ['hidden tabs leave the bar, the placeholders and the results', async () => {
    {
      const server = await fresh();
      const s = await server.api('GetSettings');
      await server.api('SaveSettings', { ...s, hiddenTabs: ['notes', 'timers', 'emoji', 'colorpicker'] });
      const { page, done } = await open(server);
      const tabs = await page.locator('.tab').evaluateAll((els) => els.map((e) => e.dataset.tab));
      eq(tabs, ['search', 'clipboard', 'ai', 'reminders', 'recent', 'unicode', 'brightness', 'vault'], 'visible tabs');
      eq(await page.locator('[data-testid=color-picker]').count(), 0, 'colour picker hidden');
      for (let i = 0; i < 4; i++) {
        const ph = (await searchBox(page).getAttribute('placeholder')).toLowerCase();
        assert(!ph.startsWith('timer') && !ph.startsWith('note') && !ph.startsWith(':'), 'placeholder ' + ph);
        await page.reload();
        await page.waitForFunction(() => document.documentElement.style.getPropertyValue('--bg') !== '');
      }
      // The back end leaves hidden tabs' items out itself; the page must also drop any that
      // reach it, so here an answer carrying them stands in for the back end.
      const item = (name, category) => ({ name, desc: '', path: name, icon: category, category });
      const answer = [item('Kept App', 'app'), item('Create note: buy milk', 'note_create'), item('Old Note', 'note'),
        item('Timer 5m', 'timer'), item('Smile', 'emoji'), item('Kept Reminder', 'reminder')];
      await page.route('**/api/call', async (route) => {
        const body = JSON.parse(route.request().postData() ?? '{}');
        if (body.method === 'Search' && body.args?.[0] === 'note buy milk')
          return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ result: answer }) });
        return route.continue();
      });
      await searchBox(page).fill('note buy milk');
      const results = page.locator('[data-testid=results]');
      await results.getByText('Kept Reminder').waitFor();
      const shown = await results.innerText();
      assert(shown.includes('Kept App'), 'visible item dropped: ' + shown);
      for (const gone of ['Create note: buy milk', 'Old Note', 'Timer 5m', 'Smile'])
        assert(!shown.includes(gone), `item of a hidden tab shown (${gone}): ` + shown);
      await done();
    }
  }],

  ['tab reordering is saved and survives a reload', async () => {
    {
      const server = await fresh();
      const { page, done } = await open(server);
      // Made after the page read its settings: the tab bar's save must not revert it.
      await server.api('AddSearchHistory', 'made after load');
      await page.locator('[data-tab=emoji]').dragTo(page.locator('[data-tab=search]'));
      const order = async () => page.locator('.tab').evaluateAll((els) => els.map((e) => e.dataset.tab));
      const want = ['emoji', 'search', 'clipboard', 'ai', 'notes', 'timers', 'reminders', 'recent', 'unicode', 'brightness'];
      const bar = [...want, 'vault'];  // the vault's tab closes the bar and is not arranged
      eq(await order(), bar, 'order after the drop');
      await page.waitForTimeout(200);
      eq((await server.api('GetSettings')).tabOrder, want, 'saved order');
      eq((await server.api('GetSettings')).searchHistory, ['made after load'], 'history kept by the tab save');
      await page.reload();
      await page.waitForFunction(() => document.querySelector('.tab')?.getAttribute('data-tab') === 'emoji');
      eq(await order(), bar, 'order after reload');
      await page.locator('[data-tab=notes]').dragTo(page.locator('[data-tab=notes]'));
      eq(await order(), bar, 'dropping a tab on itself changes nothing');
      await done();
    }
  }],

  ['clipboard view lists a new entry after "clipboard-changed"', async () => {
    const { page, done } = await open(shared);
    await page.keyboard.press('Control+Shift+V');
    await page.locator('.clip').waitFor();
    await page.keyboard.press('Escape');
    await searchBox(page).waitFor();
    await page.keyboard.press('Control+Shift+V');
    await page.locator('.clip').waitFor();
    const before = await shared.api('GetClipboardHistory');
    if (before.length === 0) await page.getByText('Clipboard history is empty').waitFor();
    await page.screenshot({ path: join(shots, 'clipboard.png') });
    let copied = false;
    if (process.env.DISPLAY) {
      try {
        execFileSync('sh', ['-c', 'printf "e2e clip text" | timeout 10 xclip -selection clipboard -loops 2 >/dev/null 2>&1 &'], { timeout: 2000 });
        copied = true;
      } catch {}
    }
    if (!copied) {
      await done();
      skip('no display clipboard to copy into; empty-history view checked');
    }
    const until = Date.now() + 5000;
    let after = before;
    while (Date.now() < until && after.length === before.length) {
      await page.waitForTimeout(200);
      after = await shared.api('GetClipboardHistory');
    }
    if (after.length === before.length) {
      await done();
      assert(false, 'the back end recorded the clipboard change');
    }
    await page.locator('.clip .row', { hasText: 'e2e clip text' }).waitFor({ timeout: 3000 });
    await page.screenshot({ path: join(shots, 'clipboard.png') });
    // The search box asks the index; a miss says so; pinning makes a quick action.
    await page.locator('.clip .search').fill('e2e clip');
    await page.locator('.clip .row', { hasText: 'e2e clip text' }).waitFor();
    await page.locator('.clip .search').fill('zzqqxx');
    await page.getByText('No matching entries').waitFor();
    await page.locator('.clip .search').fill('');
    await page.locator('.clip .row', { hasText: 'e2e clip text' }).click();
    await page.locator('[data-testid=clip-pin]', { hasText: 'Pin' }).click();
    await page.locator('[data-testid=clip-pin]', { hasText: 'Unpin' }).waitFor();
    const pins = (await shared.api('GetSettings')).quickActions.filter((q) => q.category === 'clip_pin').map((q) => q.path);
    assert(pins.includes('e2e clip text'), 'pinned as a quick action: ' + JSON.stringify(pins));
    await page.locator('[data-testid=clip-pin]').click();
    await page.locator('[data-testid=clip-pin]', { hasText: /^📌 Pin$/ }).waitFor();
    await done();
  }],

  ['vault first use and a wrong master password', async () => {
    {
      const server = await fresh();
      const { page, done, pageId } = await open(server, { view: 'vault' });
      await page.locator('[data-testid=vault-locked]').waitFor();
      eq(await page.locator('.master').getAttribute('placeholder'), 'Create master password...', 'first-use placeholder');
      // Every rule is on screen before the first try.
      eq(await page.locator('[data-testid=vault-rules] .rule').count(), 4, 'master-password rules shown');
      await page.locator('.locked h2', { hasText: 'Password Vault' }).waitFor();
      await page.screenshot({ path: join(shots, 'vault.png') });
      // A master password that breaks the rules is refused with a toast and kept in the field.
      await page.locator('.master').fill('correct horse');
      assert((await page.locator('.locked h2').count()) === 0, 'no title while typing');
      await page.keyboard.press('Enter');
      await page.locator('.toast').waitFor();
      assert((await page.locator('.toast').innerText()).includes('uppercase'), 'rule toast');
      eq(await page.locator('.master').inputValue(), 'correct horse', 'field keeps its text after a failure');
      await page.locator('.master').fill('Correct horse 7');
      await page.keyboard.press('Enter');
      await page.locator('[data-testid=vault-open]').waitFor();
      await page.getByText('0 passwords').waitFor();
      await page.getByText('No passwords yet. Click "+ Add" to start.').waitFor();
      await page.getByRole('button', { name: '+ Add' }).click();
      await page.locator('input[placeholder="Title (e.g. GitHub)"]').fill('GitHub');
      await page.getByRole('button', { name: 'Save' }).click();
      await page.getByText('Title and password required').waitFor();
      await page.locator('input[placeholder="Password"]').fill('s3cret');
      await page.getByRole('button', { name: 'Save' }).click();
      await page.locator('[data-testid=vault-count]', { hasText: /^1 password$/ }).waitFor();
      const entries = await server.apiAs(pageId(), 'GetVaultEntries');
      eq(entries.length, 1, 'the page that unlocked the vault sees its entry');
      assert(entries.every((e) => e.password !== 's3cret'), 'entries carry no real password');
      // Editing with the password left empty keeps the stored one.
      await page.locator('[title=Edit]').click();
      await page.locator('input[placeholder="Title (e.g. GitHub)"]').fill('GitHub work');
      await page.getByRole('button', { name: 'Save' }).click();
      await page.locator('.card .title', { hasText: 'GitHub work' }).waitFor();
      eq(await server.apiAs(pageId(), 'GetVaultPassword', entries[0].id), 's3cret', 'password kept by the edit');
      await page.locator('.vault .search').fill('nothing like it');
      await page.getByText('No entries match').waitFor();
      await page.locator('.vault .search').fill('work');
      await page.locator('.card .title', { hasText: 'GitHub work' }).waitFor();
      await page.screenshot({ path: join(shots, 'vault.png') });
      // Open to this page only: a second page and a script find it locked.
      {
        const other = await open(server, { view: 'vault' });
        await other.page.locator('[data-testid=vault-locked]').waitFor();
        eq(await server.apiAs(other.pageId(), 'GetVaultEntries'), [], 'a second page sees no entries');
        await other.done();
      }
      eq(await server.api('IsVaultUnlocked'), false, 'a caller that is no page finds it locked');
      eq(await server.apiAs(pageId(), 'IsVaultUnlocked'), true, 'still open to the page that unlocked it');
      await page.locator('[data-tab=search]').click();
      await page.locator('[data-tab=notes]').click();
      await waitUntil(async () => !(await server.apiAs(pageId(), 'IsVaultUnlocked')), 'leaving the view locks the vault');
      // A new load of the same tab (the address no longer holds the token; the tab keeps it).
      await page.goto(server.base + '/#view=vault');
      await page.reload();
      await page.locator('[data-testid=vault-locked]').waitFor();
      // The placeholder follows the back end's answer that a vault exists.
      await page.locator('.master[placeholder="Master password..."]').waitFor();
      await page.locator('.master').fill('wrong');
      await page.keyboard.press('Enter');
      await page.locator('.toast').waitFor();
      assert((await page.locator('.toast').innerText()).length > 0, 'error toast');
      await page.locator('[data-testid=vault-locked]').waitFor();
      eq(await page.locator('.master').inputValue(), 'wrong', 'field keeps its text');
      await done();
    }
  }],

  ['eight open tabs, each with its event stream, all keep answering', async () => {
    const tabs = [];
    for (let i = 0; i < 8; i++) {
      const t = await open(shared);
      await t.page.keyboard.press('Control+Shift+V');  // the clipboard view follows its events
      await t.page.locator('.clip').waitFor();
      tabs.push(t);
    }
    const until = Date.now() + 5000;
    while (Date.now() < until && tabs.some((t) => t.streamStatus() !== 200)) await new Promise((r) => setTimeout(r, 50));
    eq(tabs.map((t) => t.streamStatus()), Array(8).fill(200), 'every tab holds an open event stream');
    for (const [i, t] of tabs.entries()) {
      await t.page.keyboard.press('Escape');
      await searchBox(t.page).fill(`${i}+1`);
      await t.page.locator('[data-testid=results]').getByText(String(i + 1), { exact: true }).first().waitFor();
    }
    for (const t of tabs) await t.done();

    // Eight tabs of one browser share one stream (a browser allows six connections per host):
    // calls from every tab still answer and a change reaches every tab.
    const context = await browser.newContext({ viewport: { width: 750, height: 520 } });
    const pages = [];
    const streams = [];
    context.on('request', (r) => r.url().endsWith('/api/events') && streams.push(r.url()));
    for (let i = 0; i < 8; i++) {
      const page = await context.newPage();
      await page.goto(shared.address);
      await searchBox(page).waitFor();
      await page.keyboard.press('Control+Shift+V');
      await page.locator('.clip').waitFor();
      pages.push(page);
    }
    for (const [i, page] of pages.entries()) {
      await page.keyboard.press('Escape');
      await searchBox(page).fill(`${i}+2`);
      await page.locator('[data-testid=results]').getByText(String(i + 2), { exact: true }).first().waitFor();
      await page.keyboard.press('Control+Shift+V');
      await page.locator('.clip').waitFor();
    }
    eq(streams.length, 1, 'one event stream for the whole browser');
    if (process.env.DISPLAY) {
      const text = 'shared stream ' + Date.now();
      execFileSync('sh', ['-c', `printf "${text}" | timeout 10 xclip -selection clipboard -loops 2 >/dev/null 2>&1 &`], { timeout: 2000 });
      for (const page of pages) await page.locator('.clip .row', { hasText: text }).waitFor({ timeout: 8000 });
    }
    await context.close();
  }],

  ['timers view counts down', async () => {
    const started = await shared.api('StartTimer', 300, 'tea');
    const timers = await shared.api('GetTimers');
    if (!started || !Array.isArray(timers) || timers.length === 0) {
      const { page, done } = await open(shared);
      await page.locator('[data-tab=timers]').click();
      await page.getByText('No active timers').waitFor();
      await page.getByRole('button', { name: '+ New Timer' }).click();
      await page.waitForFunction(() => document.querySelector('input.query')?.value === 'timer ');
      eq(await searchBox(page).evaluate((el) => el.selectionStart), 6, 'caret after the blank');
      await done();
      assert(false, 'the back end keeps timers');
    }
    const { page, done } = await open(shared);
    await page.locator('[data-tab=timers]').click();
    const time = page.locator('[data-testid=timer-card] .time').first();
    await time.waitFor();
    const first = await time.innerText();
    assert(/^\d+:\d\d$/.test(first), 'm:ss time ' + first);
    await page.waitForFunction((t) => document.querySelector('[data-testid=timer-card] .time')?.textContent !== t, first, { timeout: 4000 });
    await page.locator('[data-testid=timer-card] .x').first().click();
    await done();
  }],

  ['emoji and Unicode pickers show the back end\'s table', async () => {
    const { page, done } = await open(shared);
    for (const [tab, all, none] of [['emoji', 'GetAllEmojis', 'No emoji found'], ['unicode', 'GetAllUnicode', 'No symbols found']]) {
      await page.locator(`[data-tab=${tab}]`).click();
      await page.locator('.picker .field').waitFor();
      const list = await shared.api(all);
      if (list.length === 0) {
        await page.getByText(none).waitFor();
        notes.push(`${tab} picker: the back end answers an empty table yet`);
      } else {
        await page.locator('.cell').first().waitFor();
        await page.locator('.cell').first().click();
        await page.locator('.toast', { hasText: '✓ Copied ' }).waitFor();
      }
    }
    await done();
  }],

  ['settings view: a change takes effect, saves only its field and survives a reload', async () => {
    const server = await fresh();
    let { page, calls, done } = await open(server, { view: 'settings' });
    await page.waitForSelector('[data-testid=settings-view]');
    assert((await page.locator('[data-drive]').count()) >= 1, 'the drive list offers the home folder');
    await page.locator('[data-theme-mode=light]').click();
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
    await page.locator('[data-field=language]').selectOption('de');
    await page.waitForFunction(() => document.querySelector('.tabs').textContent.includes('Suche'));
    await page.locator('[data-tab-row=emoji]').click();
    await page.waitForFunction(() => !document.querySelector('.tabs [data-tab=emoji]'));
    const updates = calls.filter((c) => c.method === 'UpdateSettings').map((c) => Object.keys(c.args[0]).sort());
    eq(updates, [['darkMode', 'themeMode'], ['language'], ['hiddenTabs']], 'each save names only its fields');
    await page.screenshot({ path: join(shots, 'settings.png') });
    await done();
    ({ page, done } = await open(server, { scheme: 'dark' }));
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
    const s = await server.api('GetSettings');
    eq([s.themeMode, s.darkMode, s.language, s.hiddenTabs], ['light', false, 'de', ['emoji']], 'saved settings');
    await done();
  }],
  ['help rows type their command; about checks for updates', async () => {
    // The texts below are the English ones, whatever an earlier test chose.
    await shared.api('SaveSettings', { ...(await shared.api('GetSettings')), language: 'en' });
    let { page, done } = await open(shared, { view: 'help' });
    await page.waitForSelector('[data-testid=help-view]');
    await page.screenshot({ path: join(shots, 'help.png') });
    await page.locator('[data-command="clipboard / clip"]').click();
    await page.waitForFunction(() => document.querySelector('input.query')?.value === 'clipboard');
    eq(await page.evaluate(() => document.activeElement?.classList.contains('query')), true, 'box focused');
    await done();
    ({ page, done } = await open(shared, { view: 'about' }));
    await page.waitForSelector('[data-testid=about-view]');
    await page.waitForFunction(() => /v\d/.test(document.querySelector('.version')?.textContent ?? ''));
    await page.locator('[data-testid=check]').click();
    // No update service is set up here: the check answers an error or "up to date", never silence.
    await page.waitForFunction(() => /up to date|Failed to check/.test(document.querySelector('.toast')?.textContent ?? ''));
    await page.screenshot({ path: join(shots, 'about.png') });
    await done();
  }],
  ['first-run overlay shows until Get Started, and not after', async () => {
    const server = await fresh();
    const s = await server.api('GetSettings');
    await server.api('SaveSettings', { ...s, onboardingDone: false });
    let { page, done } = await open(server);
    await page.waitForSelector('[data-testid=onboarding]');
    await page.screenshot({ path: join(shots, 'onboarding.png') });
    for (let i = 0; i < 4; i++) await page.getByRole('button', { name: 'Next' }).click();
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.waitForSelector('[data-testid=onboarding]', { state: 'detached' });
    await done();
    ({ page, done } = await open(server));
    await page.waitForTimeout(300);
    eq(await page.locator('[data-testid=onboarding]').count(), 0, 'overlay after a reload');
    eq((await server.api('GetSettings')).onboardingDone, true, 'onboardingDone saved');
    await done();
  }],
  ['German and Japanese pages show the back end\'s rows in their language', async () => {
    // Queries whose rows carry catalogue texts; the services they would reach are not needed.
    const queries = ['lock', 'timer 5m tea', 'remind 10m tea', 'note buy milk', '2+2', '15% of 80', 'uuid',
      'base64 hello', 'ip', 'sys', 'display settings', 'days until 2030-01-01', 'palette #ff0000', 'pass',
      'volume 50', 'zzqx nothing here'];
    for (const lang of ['de', 'ja']) {
      const server = await fresh();
      const s = await server.api('GetSettings');
      await server.api('SaveSettings', { ...s, language: lang });
      const { page, done } = await open(server);
      const results = page.locator('[data-testid=results]');
      const wrong = [];
      for (const q of queries) {
        // A script's Search answers in English; the page's language is sent by the page itself.
        const english = await server.api('Search', q);
        const local = await server.api('Search', q, lang);
        const texts = (r) => [r.name, r.desc, r.extra ?? ''];
        const localTexts = new Set(local.flatMap(texts));
        const englishOnly = english.flatMap(texts).filter((t) => /[a-z]{3}/i.test(t) && !localTexts.has(t));
        assert(englishOnly.length > 0, `${lang} "${q}": the English answer has catalogue texts`);
        await searchBox(page).fill(q);
        await page.waitForFunction(([d]) => (document.querySelector('[data-testid=results]')?.innerText ?? '').includes(d),
          [local[0].desc], { timeout: 8000 }).catch(() => {});
        const shown = await results.innerText().catch(() => '');
        if (!shown.includes(local[0].desc)) wrong.push(`${lang} "${q}": "${local[0].desc}" not shown in ${shown}`);
        for (const t of englishOnly) if (shown.includes(t)) wrong.push(`${lang} "${q}": English "${t}" shown`);
        if (q === 'sys' || q === 'lock') await page.screenshot({ path: join(shots, `rows-${lang}-${q}.png`) });
      }
      eq(wrong, [], `${lang}: rows in the page's language`);
      await done();
    }
  }],
  ['every view in every language and both schemes: nothing clipped, footer hints readable', async () => {
    {
      const server = await fresh();
      const s = await server.api('GetSettings');
      await server.api('SaveSettings', { ...s, themeMode: 'light' });
      let { page, done } = await open(server, { scheme: 'light' });
      eq(await page.evaluate(() => document.documentElement.dataset.theme), 'light', 'data-theme');
      await page.screenshot({ path: join(shots, 'search-light.png') });
      await done();
      const tabs = ['search', 'clipboard', 'ai', 'notes', 'timers', 'reminders', 'recent', 'emoji', 'unicode', 'brightness', 'vault'];
      const others = ['snippets', 'settings', 'help', 'about'];
      const problems = [];
      const contrast = [];
      const check = async (where) => {
        const bad = await page.evaluate(() => {
          const out = [];
          const root = document.querySelector('.launcher');
          if (root.scrollWidth > root.clientWidth + 1) out.push('launcher overflows');
          for (const el of document.querySelectorAll('button, .section-label, .empty > div, .hint, .title, h1, h2, label')) {
            if (el.closest('.tabs')) continue;
            if (el.scrollWidth > el.clientWidth + 1 && !el.classList.contains('ellipsis') && getComputedStyle(el).overflowX !== 'auto')
              out.push(`${el.className}: "${el.textContent.trim().slice(0, 40)}"`);
          }
          const bar = document.querySelector('.tabs');
          if (bar.scrollWidth > bar.clientWidth + 1) out.push('tab bar needs scrolling');
          return out;
        });
        for (const b of bad) problems.push(`${where}: ${b}`);
      };
      for (const scheme of ['dark', 'light']) {
        for (const lang of ['en', 'ru', 'de', 'es', 'fr', 'it', 'ja', 'zh']) {
          // Large bold text is the widest case; what fits there fits at the normal size.
          await server.api('SaveSettings', { ...s, themeMode: scheme, language: lang, fontSize: 'large', fontWeight: 'bold' });
          ({ page, done } = await open(server, { scheme }));
          for (const view of tabs) {
            if (view !== 'search') await page.locator(`[data-tab=${view}]`).click();
            await page.waitForTimeout(80);
            await check(`${lang}/${scheme}/${view}`);
            await page.screenshot({ path: join(shots, `view-${view}-${lang}-${scheme}.png`) });
          }
          for (const view of others) {
            await page.goto(server.address + '#view=' + view);
            await page.reload();
            await page.waitForSelector('.launcher');
            await page.waitForTimeout(150);
            await check(`${lang}/${scheme}/${view}`);
            await page.screenshot({ path: join(shots, `view-${view}-${lang}-${scheme}.png`) });
          }
          if (lang === 'en') {
            // The footer's key hints, measured on a screenshot: the text's strongest pixel against the bar.
            await page.goto(server.address);
            await page.reload();
            // The default list of the empty query brings the hints up.
            const keys = page.locator('footer .keys');
            await keys.waitFor();
            const png = (await keys.screenshot()).toString('base64');
            await page.screenshot({ path: join(shots, `footer-${scheme}.png`) });
            const ratio = await page.evaluate(async (data) => {
              const img = new Image();
              img.src = 'data:image/png;base64,' + data;
              await img.decode();
              const c = document.createElement('canvas');
              c.width = img.width;
              c.height = img.height;
              const g = c.getContext('2d');
              g.drawImage(img, 0, 0);
              const px = g.getImageData(0, 0, c.width, c.height).data;
              const lum = (i) => {
                const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
                return 0.2126 * f(px[i]) + 0.7152 * f(px[i + 1]) + 0.0722 * f(px[i + 2]);
              };
              // The background is the commonest colour; the text is the pixel farthest from it.
              const count = new Map();
              for (let i = 0; i < px.length; i += 4) {
                const k = (px[i] << 16) | (px[i + 1] << 8) | px[i + 2];
                count.set(k, (count.get(k) ?? 0) + 1);
              }
              const bgKey = [...count.entries()].sort((a, b) => b[1] - a[1])[0][0];
              let bgAt = 0;
              for (let i = 0; i < px.length; i += 4) if (((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]) === bgKey) { bgAt = i; break; }
              const lb = lum(bgAt);
              let best = 1;
              for (let i = 0; i < px.length; i += 4) {
                const l = lum(i);
                best = Math.max(best, (Math.max(l, lb) + 0.05) / (Math.min(l, lb) + 0.05));
              }
              return best;
            }, png);
            contrast.push([scheme, Math.round(ratio * 100) / 100]);
            assert(ratio >= 4.5, `footer hints in the ${scheme} scheme: contrast ${ratio.toFixed(2)} below 4.5`);
          }
          await done();
        }
      }
      notes.push('footer contrast ' + contrast.map(([sc, r]) => `${sc} ${r}:1`).join(', '));
      eq(problems, [], 'clipped texts');
    }
  }],

  ['weather, GIF and currency failures read as failures', async () => {
    const server = await fresh();
    const s = await server.api('GetSettings');
    // Services that refuse every connection: what an offline machine gets.
    const dead = 'http://127.0.0.1:1';
    await server.api('SaveSettings', { ...s, weatherBaseUrl: dead, gifBaseUrl: dead, exchangeRateBaseUrl: dead });
    const { page, done } = await open(server);
    const results = page.locator('[data-testid=results]');
    for (const [query, header, name] of [
      ['wr London', 'Weather', 'Weather unavailable'],
      ['gif cats', 'GIFs', 'Failed to load GIFs'],
      ['100 usd to eur', 'Currency', 'Exchange rates unavailable'],
    ]) {
      await searchBox(page).fill(query);
      await results.locator('.row.failed', { hasText: name }).waitFor({ timeout: 10000 });
      eq(await results.locator('.section-label').allInnerTexts(), [header.toUpperCase()], `${query}: its own header`);
      const text = await results.innerText();
      assert(!/Copy Answer|CALCULATOR|GIF_ERROR/i.test(text), `${query}: shown as an answer: ${text}`);
      assert((await results.locator('.row.failed .desc').innerText()).length > 0, `${query}: says what failed`);
      await page.screenshot({ path: join(shots, `failure-${header.toLowerCase()}.png`) });
    }
    await done();
  }],

  ['system tools answer result items in serve mode', async () => {
    const port = new URL(shared.base).port;
    // A window of the test's own, so the window list has something to show on the private display.
    const xmsg = process.env.DISPLAY && !onWine ? spawn('xmessage', ['-title', 'e2e window', 'e2e window'], { stdio: 'ignore' }) : null;
    xmsg?.on('error', () => {});
    if (xmsg) await new Promise((r) => setTimeout(r, 500));
    const queries = ['ip', 'sys', 'disk', 'ps', 'win', 'dns localhost', `ping 127.0.0.1:${port}`,
      `GET http://127.0.0.1:${port}/`, `port ${port}`, 'env PATH', 'startup', 'clean', 'netstat'];
    const empty = [];
    for (const q of queries) {
      const items = await shared.api('Search', q);
      if (!Array.isArray(items) || items.length === 0) empty.push(q);
    }
    eq(empty, [], 'queries without items');
    const ping = await shared.api('Search', `ping 127.0.0.1:${port}`);
    assert(ping[0].name.startsWith(`127.0.0.1:${port} — `) && ping[0].icon === '🟢', 'ping ' + ping[0].name);
    const own = await shared.api('Search', `port ${port}`);
    // Wine's TCP table names no owning process.
    if (onWine) assert(own.some((i) => i.desc.includes('LISTENING')), 'port listed ' + JSON.stringify(own[0]));
    else assert(own.some((i) => i.name.includes('tulvo') && i.desc.includes('LISTENING')), 'port owner ' + JSON.stringify(own[0]));
    const get = await shared.api('Search', `GET http://127.0.0.1:${port}/`);
    assert(/^\d{3} /.test(get[0].name), 'HTTP status ' + get[0].name);
    const path = await shared.api('Search', 'env PATH');
    assert(path.some((i) => i.name === 'PATH'), 'PATH listed');
    if (xmsg && xmsg.exitCode === null) {
      const wins = await shared.api('Search', 'win');
      assert(wins.some((w) => w.name === 'e2e window' && w.category === 'window'), 'own window listed ' + JSON.stringify(wins));
      xmsg.kill();
    }
  }],

  ['a process the test started is ended from its result item', async () => {
    // Nobody is there to answer the "End …?" question: this run ends processes without asking.
    const settings = await shared.api('GetSettings');
    await shared.api('SaveSettings', { ...settings, confirmDangerous: false });
    // Under Wine, tulvo.exe sees only Windows processes: the child is a Windows program there,
    // found by name (its Windows PID is not the Linux one), and TerminateProcess ends it with 1.
    if (onWine) {
      const child = spawn('wine', ['notepad.exe'], { stdio: 'ignore' });
      const exited = new Promise((r) => child.once('exit', (code, signal) => r(signal ?? code)));
      try {
        const { page, done } = await open(shared);
        const row = page.locator('.row', { hasText: 'notepad.exe' }).first();
        for (let i = 0; i < 30 && !(await row.isVisible()); i++) {
          await searchBox(page).fill('');
          await searchBox(page).fill('ps notepad');
          await row.waitFor({ timeout: 1000 }).catch(() => {});
        }
        await row.click();
        const how = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 10000))]);
        eq(how, 1, 'notepad ended by TerminateProcess');
        await done();
      } finally {
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      }
      return;
    }
    const child = spawn('sleep', ['300'], { stdio: 'ignore' });
    const exited = new Promise((r) => child.once('exit', (code, signal) => r(signal ?? code)));
    try {
      const { page, done } = await open(shared);
      await searchBox(page).fill('ps sleep');
      const row = page.locator('.row', { hasText: `PID ${child.pid} ` });
      await row.waitFor({ timeout: 5000 });
      await row.click();
      const how = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 5000))]);
      eq(how, 'SIGTERM', 'the sleep process ended');
      await done();
    } finally {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
  }],

  ['brightness tab shows its panel', async () => {
    // A fresh home: earlier tests leave another language set.
    const server = await fresh();
    const { page, done } = await open(server);
    await page.locator('[data-tab=brightness]').click();
    await page.locator('[data-view=brightness]').waitFor();
    const monitors = await server.api('GetMonitors');
    if (monitors.length === 0) {
      await page.getByText('No controllable monitors found').waitFor();
    } else {
      await page.locator('.monitor').first().waitFor();
      eq(await page.locator('.monitor').count(), monitors.length, 'one slider per monitor');
    }
    await page.screenshot({ path: join(shots, 'brightness.png') });
    await done();
  }],

  ['speed test runs against the configured service and runs again', async () => {
    const hits = [];
    const svc = createServer((req, res) => {
      hits.push(req.method + ' ' + req.url);
      if (req.url.startsWith('/__down')) {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        res.end(Buffer.alloc(1_000_000));
      } else if (req.url === '/__up') {
        req.on('data', () => {});
        req.on('end', () => res.end('ok'));
      } else {
        res.end('fl=1');
      }
    });
    await new Promise((r) => svc.listen(0, '127.0.0.1', r));
    try {
      const server = await fresh();
      const s = await server.api('GetSettings');
      await server.api('SaveSettings', { ...s, speedTestBaseUrl: `http://127.0.0.1:${svc.address().port}` });
      const { page, done } = await open(server);
      await searchBox(page).fill('speedtest');
      await page.locator('.row', { hasText: 'Speed Test' }).click();
      await page.locator('[data-view=speedtest]').waitFor();
      await page.locator('.card').nth(2).waitFor({ timeout: 15000 });
      const texts = await page.locator('.card .label').allInnerTexts();
      eq(texts, ['PING', 'DOWNLOAD', 'UPLOAD'], 'card labels');
      assert(hits.includes('HEAD /cdn-cgi/trace') && hits.includes('GET /__down?bytes=25000000') && hits.includes('POST /__up'),
        'requests ' + hits.join(', '));
      await page.screenshot({ path: join(shots, 'speedtest.png') });
      const before = hits.length;
      await page.getByRole('button', { name: 'Run Again' }).click();
      await page.locator('.card').nth(2).waitFor({ timeout: 15000 });
      await page.waitForFunction(() => document.querySelector('[data-view=speedtest]')?.dataset.state === 'done');
      assert(hits.length >= before + 3, 'ran again');
      await done();
    } finally {
      svc.close();
    }
  }],
  ['a second start hands its code link over and the running instance signs in', async () => {
    const server = await fresh();
    const fake = await startFakeOnline();
    try {
      const s = await server.api('GetSettings');
      await server.api('SaveSettings', { ...s, serviceBaseUrl: fake.url });
      const { page, calls, done } = await open(server);
      // No sign-in was started from this launcher: the page asks, showing the account.
      let asked = '';
      page.on('dialog', (d) => {
        asked = d.message();
        d.accept();
      });
      const before = calls.filter((c) => c.method === 'GetAuthState').length;
      execFileSync(exe, ['tulvo://auth/callback?code=e2e-code'], { env: server.env, timeout: 10000 });
      let st = null;
      for (let i = 0; i < 100 && !st?.loggedIn; i++) {
        await new Promise((r) => setTimeout(r, 100));
        st = await server.api('GetAuthState');
      }
      eq(st, { accessToken: '', refreshToken: '', email: 'e2e@tulvo.app', loggedIn: true }, 'signed in');
      assert(asked.includes('e2e@tulvo.app'), 'the confirmation named the account');
      // "auth-changed" makes the page read the account again.
      const until = Date.now() + 3000;
      while (calls.filter((c) => c.method === 'GetAuthState').length <= before && Date.now() < until)
        await new Promise((r) => setTimeout(r, 50));
      assert(calls.filter((c) => c.method === 'GetAuthState').length > before, 'the page re-read the account');
      const file = readFileSync(join(server.home, 'tulvo', 'auth.json'));
      assert(!file.includes(fake.access) && !file.includes('e2e-refresh'), 'auth.json holds no readable token');
      await done();
    } finally {
      await fake.close();
    }
  }],

  ['every placeholder example answers with a real row (services faked on 127.0.0.1)', async () => {
    // The samples as the page holds them.
    const src = readFileSync(new URL('../../frontend/src/lib/tables.ts', import.meta.url), 'utf8');
    const list = src.match(/export const PLACEHOLDERS: readonly string\[\] = (\[[\s\S]*?\]);/);
    assert(list, 'PLACEHOLDERS found in tables.ts');
    const samples = new Function('return ' + list[1])();
    eq(samples.length, 35, 'sample count');
    const seen = [];
    const svc = createServer((req, res) => {
      const url = new URL(req.url, 'http://127.0.0.1');
      seen.push(url.pathname);
      const json = (obj) => {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(obj));
      };
      const q = url.searchParams;
      if (url.pathname === '/translate_a/single') return json([[[`[${q.get('tl')}] ${q.get('q')}`, q.get('q')]], null, 'en']);
      const word = url.pathname.match(/^\/api\/v2\/entries\/en\/(.+)$/);
      if (word) {
        const w = decodeURIComponent(word[1]);
        return json([{ word: w, phonetic: '/x/', meanings: [{ partOfSpeech: 'noun', definitions: [{ definition: `What ${w} means.` }] }] }]);
      }
      if (url.pathname === '/v6/latest/USD') return json({ result: 'success', rates: { USD: 1, EUR: 0.5 } });
      if (url.pathname === '/json/' || url.pathname === '/json') return json({ ip: '203.0.113.7', city: 'Testville', country: 'TV' });
      if (q.get('format') === 'j1') {
        return json({ current_condition: [{ temp_C: '12', temp_F: '54', FeelsLikeC: '10', humidity: '82', windspeedKmph: '15',
          weatherDesc: [{ value: 'Partly cloudy' }] }], weather: [] });
      }
      res.writeHead(404);
      res.end();
    });
    await new Promise((r) => svc.listen(0, '127.0.0.1', r));
    // A process for "ps chrome" to find.
    const dir = mkdtempSync(join(tmpdir(), 'tulvo-ps-'));
    copyFileSync('/bin/sleep', join(dir, 'chrome'));
    const chrome = spawn(join(dir, 'chrome'), ['120'], { stdio: 'ignore' });
    // Under Wine, Linux processes are not Windows processes: tulvo.exe cannot list this one.
    const needsSystemTools = ['ps chrome'];
    try {
      const server = await fresh();
      const base = `http://127.0.0.1:${svc.address().port}`;
      const s = await server.api('GetSettings');
      await server.api('SaveSettings', { ...s, googleTranslateBaseUrl: base, translateBaseUrl: base, dictionaryBaseUrl: base,
        exchangeRateBaseUrl: base, ipGeoBaseUrl: base, weatherBaseUrl: base });
      const { page, done } = await open(server);
      // The row each of the five named examples must show; every sample shows a row that is not
      // a failure, a loading card or "No results".
      const expected = {
        'es where is the library?': '[es] where is the library?',
        'define serendipity': 'What serendipity means.',
        'ps chrome': 'chrome',
        'ip': 'Local IP Address',
        'sys': 'CPU',
        'wr Tokyo': '12',
        '1337 usd to eur': '668.5',
      };
      const bad = /No results|failed|unavailable|Loading|No definition|Plugin error|Unknown/;
      const results = page.locator('[data-testid=results]');
      for (const q of samples) {
        if (onWine && needsSystemTools.includes(q)) continue;
        await searchBox(page).fill(q);
        const want = expected[q];
        try {
          if (want) await results.getByText(want, { exact: false }).first().waitFor({ timeout: 8000 });
          else await page.locator('[data-index="0"]').waitFor({ timeout: 8000 });
          await page.waitForFunction((b) => {
            const t = document.querySelector('[data-testid=results]')?.innerText ?? '';
            return t !== '' && !new RegExp(b).test(t);
          }, bad.source, { timeout: 8000 });
        } catch (e) {
          throw new Error(`"${q}" shows no real row: ${await results.innerText().catch(() => '(no results)')}`);
        }
        if (q === 'define serendipity') await page.screenshot({ path: join(shots, 'define.png') });
      }
      assert(seen.some((p) => p.startsWith('/api/v2/entries/en/serendipity')), 'the dictionary was asked');
      await done();
    } finally {
      chrome.kill();
      rmSync(dir, { recursive: true, force: true });
      svc.close();
    }
  }],
  ['AI view: answers directly with a key, through the proxy once signed in, Markdown sanitised', async () => {
    const server = await fresh();
    const fake = await startFakeOnline({
      answer: (q) => `**Paris** is the answer to "${q}".\n\n\`\`\`js\nconsole.log(1)\n\`\`\`\n<script>window.__pwned = 1</script>`,
    });
    try {
      const s = await server.api('GetSettings');
      await server.api('SaveSettings', { ...s, serviceBaseUrl: fake.url, geminiBaseUrl: fake.url, aiKey: 'e2e-key' });
      const { page, calls, done } = await open(server);
      await page.locator('[data-tab=ai]').click();
      await page.waitForSelector('.ai-view .placeholder');
      const input = page.locator('.ai-view .input-line input');
      await input.fill('hello there');
      await input.press('Enter');
      await page.waitForSelector('.bubble.ai .md');
      eq((await page.locator('.bubble.ai .md').first().textContent()).trim(), 'Direct: e2e-key', 'the direct answer');

      page.on('dialog', (d) => d.accept());  // the page asks to confirm the account
      await server.api('HandleDeepLink', 'tulvo://auth/callback?code=e2e-code');
      for (let i = 0; i < 100 && !(await server.api('GetAuthState')).loggedIn; i++)
        await new Promise((r) => setTimeout(r, 50));
      await page.locator('[data-tab=search]').click();
      await searchBox(page).fill('ask what is the capital of France');
      await page.waitForSelector('text=✨ what is the capital of France');
      await searchBox(page).press('Enter');
      await page.waitForSelector('.bubble.ai .md strong');
      eq(await page.locator('.chat.selected .title').textContent(), 'what is the capital of France', 'chat title');
      const md = page.locator('.bubble.ai .md').last();
      eq(await md.locator('strong').textContent(), 'Paris', 'Markdown rendered');
      assert(!(await md.innerHTML()).includes('<script'), 'no script element');
      assert(!(await page.evaluate(() => window.__pwned)), 'no script ran');
      const proxied = fake.seen.filter((r) => r.path === '/api/ai');
      eq(proxied.length, 1, 'one proxy request');
      eq(proxied[0].auth, 'Bearer ' + fake.access, 'the bearer token');
      await md.locator('pre').hover();
      await md.locator('button.copy-code').click();
      await waitForCall(calls, 'PasteClipboardEntry');
      eq(calls.find((c) => c.method === 'PasteClipboardEntry').args, ['console.log(1)\n'], 'code copied');
      await page.screenshot({ path: join(shots, 'ai-chat.png') });
      const stored = JSON.parse(await server.api('LoadAIChats'));
      eq(stored.map((c) => c.messages.length), [2, 2], 'both chats stored');
      await done();
    } finally {
      await fake.close();
    }
  }],
  ['AI view: an answer is drawn as it arrives, Esc stops it keeping the text, a failure mid-stream shows as one', async () => {
    const server = await fresh();
    let release;
    const hold = new Promise((r) => (release = r));
    let round = 0;
    const fake = await startFakeOnline({
      streamed: () =>
        ++round === 1
          // The keep-alive comment before the hold, as servers send them: Wine's WinHTTP hands
          // over a chunk only once the next one has begun.
          ? ['Hello ', '**wor', 'ld** <img src=x onerror="window.__pwned=1"><form action="https://x.test"><input></form>',
            { raw: ': keep-alive\r\n\r\n' }, hold, ' never shown']
          : ['Part of it', { raw: 'data: {"error":{"message":"quota exceeded"}}\r\n\r\n' }],
    });
    try {
      const s = await server.api('GetSettings');
      await server.api('SaveSettings', { ...s, geminiBaseUrl: fake.url, aiKey: 'e2e-key' });
      const { page, done } = await open(server);
      await page.locator('[data-tab=ai]').click();
      await page.waitForSelector('.ai-view .placeholder');
      eq((await page.locator('.ai-view .powered').textContent()).trim(),
        'Powered by Google Gemini (free) · gemini-2.5-flash', 'the provider label');
      const input = page.locator('.ai-view .input-line input');
      await input.fill('stream please');
      await input.press('Enter');
      await page.waitForSelector('.bubble.streaming .md strong');
      eq((await page.locator('.bubble.streaming .md').textContent()).trim(), 'Hello world', 'the pieces so far');
      eq(await page.locator('.bubble.streaming :is(img, form, input, [onerror])').count(), 0, 'hostile piece sanitised');
      await page.screenshot({ path: join(shots, 'ai-streaming.png') });
      await page.keyboard.press('Escape');
      await page.waitForSelector('.bubble.ai .stopped-note');
      assert(await page.locator('.ai-view').isVisible(), 'Esc left the AI view instead of stopping');
      eq((await page.locator('.bubble.ai .md').last().textContent()).trim(), 'Hello world', 'kept what arrived');
      release();

      await input.fill('again');
      await input.press('Enter');
      await page.waitForSelector('.bubble.ai .failed');
      eq((await page.locator('.bubble.ai .failed').textContent()).trim(), '⚠ AI Chat Error. Try later.', 'the failure');
      eq((await page.locator('.bubble.ai .md').last().textContent()).trim(), 'Part of it', 'text before the failure');
      assert(!(await page.evaluate(() => window.__pwned)), 'no script ran');
      await page.screenshot({ path: join(shots, 'ai-stream-failed.png') });
      const stored = JSON.parse(await server.api('LoadAIChats'));
      eq(stored[0].messages.slice(1).map((m) => [m.stopped ?? false, m.error ?? '']),
        [[true, ''], [false, ''], [false, 'AI Chat Error. Try later.']], 'stored stop and failure');
      await done();
    } finally {
      release();
      await fake.close();
    }
  }],
  ['AI view: a saved chat of hostile answers opens, as text with links and nothing else', async () => {
    const server = await fresh();
    const answers = [
      Array.from({ length: 3000 }, (_, i) => '  '.repeat(i) + '- item').join('\n'),
      '>'.repeat(5000) + ' deep',
      Array.from({ length: 5000 }, (_, i) => '>'.repeat(i + 1) + ' q').join('\n'),
      'w '.repeat(25 * 1024 * 1024),
      '<form action="http://127.0.0.1:9/steal"><input name="pw"><button>Send</button></form>' +
        '<style>.input-line{display:none}</style><p style="background:url(http://127.0.0.1:9/bg)">styled</p>' +
        '<img src="http://127.0.0.1:9/pixel.png">\n\n![remote](https://127.0.0.1:9/x.png) [calc](C:\\Windows\\System32\\calc.exe) [share](<\\\\srv\\s\\a.exe>)',
    ];
    // Larger than a call may carry: written where the page's next load reads it.
    writeFileSync(join(server.home, 'tulvo', 'ai_chats.json'),
      JSON.stringify([{ id: 1, title: 'hostile', messages: answers.map((content) => ({ role: 'ai', content })) }]));
    const { page, calls, done } = await open(server);
    const foreign = [];
    page.on('request', (r) => !r.url().startsWith(server.base) && foreign.push(r.url()));
    await page.locator('[data-tab=ai]').click();
    await page.waitForFunction(() => document.querySelectorAll('.bubble.ai').length === 5, null, { timeout: 60000 });
    eq(await page.locator('.ai-view .cut-note').count(), 4, 'cut notes');
    eq(await page.locator('.bubble.ai :is(form, input, button:not(.copy-code), style, img, [style])').count(), 0, 'controls, styles or images left');
    assert(await page.locator('.ai-view .input-line input').isVisible(), 'the input line is hidden');
    for (const a of await page.locator('.bubble.ai a').all()) await a.click();
    await page.locator('.bubble.ai .md-image').waitFor();
    eq(foreign, [], 'requests beyond the page');
    assert(!hasCall(calls, 'Launch'), 'a non-web link was opened');
    await page.screenshot({ path: join(shots, 'ai-hostile.png') });
    await done();
  }],
  ['a page plugin answers before the back end and its tab shows its view', async () => {
    const server = await withPagePlugins();
    try {
      const { page, calls, done } = await open(server);
      await page.waitForSelector('[data-plugin-tab=fixture]');
      await searchBox(page).fill('uuid');
      await page.waitForSelector('text=from the page plugin');
      const rows = await page.locator('[data-testid=results] [data-index]').allTextContents();
      eq(rows.length, 1, 'only the plugin answers: ' + rows.join(' | '));
      assert(!calls.some((c) => c.method === 'Search' && c.args[0] === 'uuid'), 'the back end was not asked');
      await searchBox(page).fill('guid');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid=results] [data-index]').length === 2);
      await page.locator('[data-plugin-tab=fixture]').click();
      const view = page.frameLocator('[data-testid=plugin-view-frame]');
      await view.locator('#v[data-read=yes]').waitFor();
      eq(await view.locator('#v').textContent(), 'fixture view', 'the view file is shown');
      eq(await view.locator('#bridge').textContent(), 'undefined', 'no bridge inside the view');
      const token = new URL(server.address).searchParams.get('token');
      const seen = await view.locator('#v').getAttribute('data-addresses');
      assert(!seen.includes(token), 'the view saw the token: ' + seen);
      await page.screenshot({ path: join(shots, 'plugin-view.png') });
      // The view's text takes the page's scheme, and follows a switch of it.
      const textColour = () => view.locator('#v').evaluate((e) => getComputedStyle(e).color);
      eq(await textColour(), 'rgba(255, 255, 255, 0.92)', 'view text in the dark scheme');
      await page.emulateMedia({ colorScheme: 'light' });
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
      for (let i = 0; i < 100 && (await textColour()) !== 'rgb(29, 29, 31)'; i++) await new Promise((r) => setTimeout(r, 50));
      eq(await textColour(), 'rgb(29, 29, 31)', 'view text in the light scheme');
      await page.screenshot({ path: join(shots, 'plugin-view-light.png') });
      // The frame has the keyboard once clicked; its Escape still leaves the view.
      await view.locator('#v').click();
      await page.keyboard.press('Escape');
      await searchBox(page).waitFor();
      // Icons as the manifests write them: a picture file as an image, an emoji as the emoji.
      const img = page.locator('[data-plugin-tab=pictured] img');
      assert((await img.getAttribute('src')).startsWith('data:image/png;base64,iVBOR'), 'the tab shows the icon file');
      eq(await img.evaluate((e) => e.naturalWidth), 1, 'the picture decodes');
      eq((await page.locator('[data-plugin-tab=pictured]').textContent()).trim(), 'Pictured', 'no file name in the tab');
      await page.locator('[data-tab=search]').click();
      await searchBox(page).fill('pictured');
      await page.locator('[data-testid=results]', { hasText: 'wrench row' }).waitFor();
      eq(await page.locator('[data-testid=results] .icon.emoji').first().textContent(), '🔧', 'the emoji icon');
      await done();
    } finally {
      await server.stop();
      shared = await startTulvo(exe);
    }
  }],
  ['a plugin view whose script loops is closed with a word; the page keeps answering meanwhile', async () => {
    const server = await withPagePlugins();
    try {
      const { page, done } = await open(server);
      await page.waitForSelector('[data-plugin-tab=viewloop]');
      await page.locator('[data-plugin-tab=viewloop]').click();
      await page.frameLocator('[data-testid=plugin-view-frame]').locator('#v').waitFor();
      // While the view's script spins, the page still answers the keyboard and the back end.
      await page.waitForTimeout(500);
      const t0 = Date.now();
      eq(await page.evaluate(() => 1 + 1), 2, 'the page answers');
      assert(Date.now() - t0 < 2000, 'the page was frozen by the view');
      await page.locator('.plugin-view .note', { hasText: 'the view stopped answering' }).waitFor({ timeout: 20000 });
      eq(await page.locator('[data-testid=plugin-view-frame]').count(), 0, 'the frame is gone');
      await page.screenshot({ path: join(shots, 'plugin-view-stopped.png') });
      await done();
    } finally {
      await server.stop();
      shared = await startTulvo(exe);
    }
  }],
  ['a page plugin that loops is stopped; the page and the other plugins keep answering', async () => {
    const server = await withPagePlugins();
    try {
      const { page, done } = await open(server);
      await page.waitForSelector('[data-plugin-tab=fixture]');
      await searchBox(page).fill('spin');
      await page.locator('[data-testid=results]', { hasText: 'Plugin error' }).waitFor({ timeout: 15000 });
      await searchBox(page).fill('uuid');
      await page.waitForSelector('text=from the page plugin');
      await page.locator('.toast', { hasText: 'stopped answering' }).waitFor({ timeout: 15000 });
      await searchBox(page).fill('spin');
      await page.locator('[data-testid=results]', { hasText: 'stopped answering' }).waitFor();
      await page.screenshot({ path: join(shots, 'plugin-stopped.png') });
      await done();
    } finally {
      await server.stop();
      shared = await startTulvo(exe);
    }
  }],
  ['a hostile page plugin is refused the bound methods and other plugins\' files', async () => {
    const server = await withPagePlugins();
    try {
      const { page, done } = await open(server);
      await page.waitForSelector('[data-plugin-tab=fixture]');
      await searchBox(page).fill('hostile');
      await page.waitForSelector('text=report');
      const report = JSON.parse(await page.locator('[data-testid=results] .desc').first().textContent());
      assert(report.direct !== 200, 'a direct call was answered: ' + JSON.stringify(report));
      assert(report.parent.startsWith('blocked'), 'reached the page: ' + report.parent);
      eq(report.otherFile, '', "another plugin's file");
      eq(report.ownFile, 'mine', 'its own file');
      // The token stays in the page: not in its address, a frame's base or a cookie (a cookie
      // would reach every port of 127.0.0.1).
      const token = new URL(server.address).searchParams.get('token');
      assert(!report.addresses.includes(token), 'the plugin saw the token: ' + report.addresses);
      assert(!page.url().includes(token), 'the token stayed in the address: ' + page.url());
      eq(await page.context().cookies(), [], 'cookies of the page');
      const notes = await server.api('GetNotes');
      assert(!notes.some((n) => n.content.includes('stolen')), 'a note was created');
      await done();
    } finally {
      await server.stop();
      shared = await startTulvo(exe);
    }
  }],
];

let ok = false;
try {
  ok = await runAll(tests);
} finally {
  for (const n of notes) console.log('note: ' + n);
  await shared.stop();
  await browser.close();
}
process.exit(ok ? 0 : 1);
