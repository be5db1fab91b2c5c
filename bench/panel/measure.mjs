// Worker panel figures in headless Chromium against a busy office (500 tasks,
// 300 inbox items): median render time, renders during a burst of 200
// progress events in one second next to the frames drawn meanwhile, and the
// most WebGL contexts alive during the burst.
import { join, resolve } from 'node:path';
import { launchChromium, median, serveOffice } from '../lib/office-page.mjs';

const here = resolve(new URL('.', import.meta.url).pathname);
const dist = join(here, 'dist');
const ROUNDS = Number(process.env.PANEL_BENCH_ROUNDS ?? 40);

const browser = await launchChromium();
const server = await serveOffice(dist);
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.panelBench?.ready, undefined, { timeout: 120_000 });
  await page.evaluate(() => window.panelBench.renderTimes(5)); // warm-up
  const times = await page.evaluate((n) => window.panelBench.renderTimes(n), ROUNDS);
  const burst = await page.evaluate(() => window.panelBench.burst(200, 1000));
  const after = await page.evaluate(() => window.panelBench.contexts());
  const seconds = burst.elapsedMs / 1000;
  console.log(`renderWorker median (500 tasks, 300 inbox items): ${median(times).toFixed(2)} ms over ${ROUNDS} renders (min ${Math.min(...times).toFixed(2)}, max ${Math.max(...times).toFixed(2)})`);
  console.log(`burst of ${burst.events} progress events in ${burst.elapsedMs.toFixed(0)} ms: ${burst.renders} renders, ${burst.frames} frames`);
  console.log(`renders per second: ${(burst.renders / seconds).toFixed(1)}; frames per second: ${(burst.frames / seconds).toFixed(1)}; renders per frame: ${(burst.renders / Math.max(1, burst.frames)).toFixed(2)} (goal ≤ 1)`);
  console.log(`largest number of live WebGL contexts during the burst: ${burst.maxLiveContexts} (goal 2); created on the page so far: ${after.created}, alive after: ${after.live}`);
  const switched = await page.evaluate(() => window.panelBench.switchWorkers(['maya', 'sam', 'lena', 'jordan', 'vera', 'miles', 'alex']));
  console.log(`selecting 7 workers in turn: at most ${switched.maxLive} live WebGL contexts (created so far ${switched.created})`);
  if (errors.length) console.log(`page errors: ${errors.join(' | ')}`);
} finally {
  await browser.close();
  server.close();
}
