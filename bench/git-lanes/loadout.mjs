// The tool loadout's render cost in headless Chromium: 40 tools and 6 lanes,
// first render, re-render after one change, and a lane review of a 200 KB diff.
import { join, resolve } from 'node:path';
import { launchChromium, median, serveOffice } from '../lib/office-page.mjs';

const here = resolve(new URL('.', import.meta.url).pathname);
const ROUNDS = Number(process.env.LOADOUT_BENCH_ROUNDS ?? 30);
const browser = await launchChromium();
const server = await serveOffice(join(here, 'dist'));
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.loadoutBench?.ready, undefined, { timeout: 60_000 });
  await page.evaluate(() => window.loadoutBench.measure(3)); // warm-up
  const r = await page.evaluate((n) => window.loadoutBench.measure(n), ROUNDS);
  const f = (v) => `${v.toFixed(2)} ms`;
  console.log(`tool loadout, 40 tools + 6 lanes, first render: median ${f(median(r.first))} over ${ROUNDS} (max ${f(Math.max(...r.first))})`);
  console.log(`re-render after one tool changed: median ${f(median(r.update))} (max ${f(Math.max(...r.update))})`);
  console.log(`opening a lane review of a 200 KB diff (${r.reviewLines} lines, 1500 drawn): median ${f(median(r.review))} (max ${f(Math.max(...r.review))})`);
  if (errors.length) console.log(`page errors: ${errors.join(' | ')}`);
} finally {
  await browser.close();
  server.close();
}
