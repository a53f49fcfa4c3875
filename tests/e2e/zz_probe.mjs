import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, startTulvo } from './harness.mjs';
const exe = process.argv[2];
const lang = process.argv[3];
const queries = JSON.parse(process.argv[4]);
const server = await startTulvo(exe, {
  prepare: (home) => writeFileSync(join(home, 'tulvo', 'settings.json'),
    JSON.stringify({ indexDrives: [home], onboardingDone: true, language: lang })),
});
const browser = await launchBrowser();
const page = await browser.newPage({ viewport: { width: 760, height: 520 } });
await page.goto(server.address);
const box = page.locator('input').first();
await box.waitFor();
for (const q of queries) {
  await box.fill(q);
  await page.waitForTimeout(900);
  const text = await page.locator('[data-testid=results]').innerText().catch(() => '(none)');
  console.log(`== ${q}\n${text.replace(/\n+/g, ' | ')}`);
  await page.screenshot({ path: `/tmp/lang/shots/${lang}-${q.replace(/[^a-z0-9]+/gi, '_')}.png` });
}
await browser.close();
await server.stop();
