// CPU of the office with nothing happening, in headless Chromium (software
// WebGL), beside a blank page: each page in a browser of its own, cores busy
// over a window with nobody touching it, blank and office taken in turn.
import { join, resolve } from 'node:path';
import { launchChromium, median, serveOffice } from '../lib/office-page.mjs';
import { coresBusy } from '../lib/process-cpu.mjs';

const here = resolve(new URL('.', import.meta.url).pathname);
const WINDOW_MS = Number(process.env.IDLE_WINDOW_MS ?? 10_000);
const ROUNDS = Number(process.env.IDLE_ROUNDS ?? 3);
const SETTLE_MAX_MS = 40_000;

const server = await serveOffice(join(here, 'dist'));
const base = `http://127.0.0.1:${server.address().port}/`;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Waits until the office has drawn its first frames and then stopped drawing (2 s without a frame). */
async function settleOffice(page) {
  await page.waitForFunction(() => window.officeBench?.firstFrameMs !== undefined, undefined, { timeout: 120_000 });
  const started = Date.now();
  let last = -1;
  let stillSince = Date.now();
  while (Date.now() - started < SETTLE_MAX_MS) {
    const drawn = await page.evaluate(() => window.officeBench.framesDrawn());
    if (drawn !== last) stillSince = Date.now();
    else if (Date.now() - stillSince >= 2000) return;
    last = drawn;
    await sleep(250);
  }
}

async function measure(kind) {
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    if (kind === 'office') {
      await page.goto(base + '?idle=on');
      await settleOffice(page);
    } else {
      await page.goto('about:blank');
      await sleep(3000);
    }
    const framesBefore = kind === 'office' ? await page.evaluate(() => window.officeBench.framesDrawn()) : 0;
    const cores = await coresBusy(process.pid, WINDOW_MS, [process.pid]);
    const frames = kind === 'office' ? (await page.evaluate(() => window.officeBench.framesDrawn())) - framesBefore : 0;
    return { cores, frames };
  } finally {
    await browser.close();
  }
}

const results = { blank: [], office: [] };
for (let round = 0; round < ROUNDS; round++) {
  for (const kind of round % 2 ? ['office', 'blank'] : ['blank', 'office']) results[kind].push(await measure(kind));
}
server.close();

const f = (n) => n.toFixed(3);
const cores = (kind) => results[kind].map((r) => r.cores);
console.log(`idle-cpu: headless Chromium (SwiftShader), 1440x900, ${ROUNDS} rounds of ${WINDOW_MS / 1000} s with nothing happening, cores busy (browser and all its processes)`);
console.log(`  blank page:    median ${f(median(cores('blank')))}  (rounds ${cores('blank').map(f).join(', ')})`);
console.log(`  office page:   median ${f(median(cores('office')))}  (rounds ${cores('office').map(f).join(', ')}; goal <= 0.05)`);
console.log(`  office frames drawn in the window: ${results.office.map((r) => r.frames).join(', ')}`);
