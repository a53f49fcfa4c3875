// Small test runner: one chromium, Tulvo serve processes with temporary homes, skip support.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
export const { chromium } = require('playwright-core');

export class Skip extends Error {}
export const skip = (why) => {
  throw new Skip(why);
};

export function assert(cond, msg) {
  if (!cond) throw new Error('assertion failed: ' + msg);
}
export function eq(actual, expected, msg) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${msg}: expected ${e}, got ${a}`);
}

function chromiumPath() {
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    return '/usr/bin/chromium';
  }
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
}

/**
 * Starts `exe --serve` with a fresh HOME and an instance lock of its own (TULVO_INSTANCE), so a
 * Tulvo the developer keeps running does not stop it; resolves once the start address is printed.
 * Should the lock still be held (a previous server of this run not yet gone), it retries a while.
 */
export async function startTulvo(exe, { prepare, env } = {}) {
  const until = Date.now() + 90000;
  for (;;) {
    try {
      return await startOnce(exe, prepare, env);
    } catch (e) {
      if (!(e instanceof LockHeld) || Date.now() > until) throw e;
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}

class LockHeld extends Error {}

// Children still running when this process ends are ended with it.
const children = new Set();
process.on('exit', () => {
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
});

// `prepare(home)` writes what the server should find at start (plugins, for example); `extra`
// holds variables of its own, as functions of the home where they name a place in it.
async function startOnce(exe, prepare, extra = {}) {
  const home = mkdtempSync(join(tmpdir(), 'tulvo-e2e-'));
  // The file index covers only this home: the tests must not walk the machine's disks; the
  // first-run overlay is left to the test that checks it.
  mkdirSync(join(home, 'tulvo'), { recursive: true });
  writeFileSync(join(home, 'tulvo', 'settings.json'), JSON.stringify({ indexDrives: [home], onboardingDone: true }));
  if (prepare) prepare(home);
  const env = {
    ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, '.config'), XDG_DATA_HOME: join(home, '.local/share'),
    TULVO_INSTANCE: `e2e-${process.pid}`,
  };
  for (const [k, v] of Object.entries(extra)) env[k] = typeof v === 'function' ? v(home) : v;
  const child = spawn(exe, ['--serve'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  children.add(child);
  child.once('exit', () => children.delete(child));
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const lines = createInterface({ input: child.stdout });
  const address = await new Promise((resolve, reject) => {
    // A start given up on is ended, and only reported once it has ended: a late instance would
    // keep the lock every later start needs. SIGTERM first (the Wine wrapper ends the Windows
    // process on it), SIGKILL should that not do.
    let gaveUp = false;
    let kill;
    const timer = setTimeout(() => {
      gaveUp = true;
      child.kill('SIGTERM');
      kill = setTimeout(() => child.kill('SIGKILL'), 5000);
    }, 60000);
    lines.once('line', (l) => {
      clearTimeout(timer);
      resolve(l.trim());
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      clearTimeout(kill);
      // Under Wine the program may still be writing its files for a moment after the wrapper
      // ended: what stays behind is left to the system's temp cleaning.
      try {
        rmSync(home, { recursive: true, force: true });
      } catch {}
      if (gaveUp) reject(new Error('no start address from tulvo within 60 s (ended): ' + stderr));
      else if (code === 0) reject(new LockHeld('another Tulvo instance holds the machine-wide lock'));
      else reject(new Error(`tulvo exited with ${code}: ${stderr}`));
    });
  });
  const url = new URL(address);
  const base = url.origin;
  const token = url.searchParams.get('token');
  // A call as one page load makes it (`pageId`: its X-Tulvo-Page) or as a script (no page).
  const callAs = async (pageId, method, args) => {
    const headers = { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' };
    if (pageId) headers['X-Tulvo-Page'] = pageId;
    const res = await fetch(base + '/api/call', { method: 'POST', headers, body: JSON.stringify({ method, args }) });
    const body = await res.json();
    if ('error' in body) throw new Error(body.error);
    return body.result;
  };
  const api = (method, ...args) => callAs('', method, args);
  const apiAs = (pageId, method, ...args) => callAs(pageId, method, args);
  return {
    address, base, api, apiAs, home, env,
    async stop() {
      lines.close();
      if (child.exitCode === null) {
        const done = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        const t = setTimeout(() => child.kill('SIGKILL'), 3000);
        await done;
        clearTimeout(t);
      }
      try {
        rmSync(home, { recursive: true, force: true });
      } catch {}
    },
  };
}

export async function runAll(tests) {
  const results = [];
  // TULVO_E2E_ONLY=<words> runs the tests whose names hold them (while working on one).
  const only = process.env.TULVO_E2E_ONLY;
  for (const [name, fn] of tests) {
    if (only && !name.includes(only)) continue;
    const started = Date.now();
    try {
      await fn();
      results.push(['PASS', name]);
      console.log(`PASS  ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      if (e instanceof Skip) {
        results.push(['SKIP', name]);
        console.log(`SKIP  ${name}: ${e.message}`);
      } else {
        results.push(['FAIL', name]);
        console.log(`FAIL  ${name}\n      ${String(e?.stack ?? e).split('\n').slice(0, 6).join('\n      ')}`);
      }
    }
  }
  const count = (k) => results.filter((r) => r[0] === k).length;
  console.log(`e2e: ${count('PASS')} passed, ${count('SKIP')} skipped, ${count('FAIL')} failed`);
  return count('FAIL') === 0;
}
