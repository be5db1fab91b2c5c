// Frame rate of the office in headless Chromium (software WebGL), with and
// without glow layers and figure tags, and held at full resolution, beside a
// page that only clears a canvas of the same size (the machine's ceiling),
// side by side in one run; the resolution each page drew at; time to first
// frame; Brotli size of the product's entry chunk.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { launchChromium, median, serveOffice } from '../lib/office-page.mjs';

const here = resolve(new URL('.', import.meta.url).pathname);
const repo = resolve(here, '../..');
const benchDist = join(here, 'dist');
const officeDist = join(repo, 'office/dist');
const SAMPLE_MS = Number(process.env.OFFICE_FPS_SAMPLE_MS ?? 2500);
const ROUNDS = Number(process.env.OFFICE_FPS_ROUNDS ?? 6);
// The office waits 30 frames, then checks its frame rate every 2 s, one step of four per check.
const SETTLE_MIN_MS = 10_000;
const SETTLE_MAX_MS = 40_000;

const browser = await launchChromium();
const server = await serveOffice(benchDist);
const base = `http://127.0.0.1:${server.address().port}/`;

const variants = {
  clearOnly: 'clear-only.html',
  office: '?',
  officeFull: '?resolution=full',
  officeNoGlow: '?glow=off',
  officeNoTags: '?tags=off',
  selected: '?select=alex',
  selectedNoGlow: '?select=alex&glow=off',
};

/**
 * Lets a page draw until its adaptive resolution has chosen its level (the
 * same level over two windows, after the frames it first waits for), so the
 * rounds measure the office as a user sees it after its first seconds.
 */
async function settle(page) {
  const started = Date.now();
  let last = await page.evaluate(() => window.officeBench.level());
  let same = 0;
  while (same < 2 && Date.now() - started < SETTLE_MAX_MS) {
    await page.evaluate(() => window.officeBench.measure(2500, 3));
    const level = await page.evaluate(() => window.officeBench.level());
    same = level === last && Date.now() - started > SETTLE_MIN_MS ? same + 1 : 0;
    last = level;
  }
}

// All pages stay open; only the one being measured draws. Short windows,
// rotated every round, put each pair of variants close together in time.
const pages = {};
const firstFrames = [];
for (const [name, query] of Object.entries(variants)) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(base + query);
  await page.waitForFunction(() => window.officeBench?.firstFrameMs !== undefined, undefined, { timeout: 120_000 });
  if (name !== 'clearOnly') firstFrames.push(await page.evaluate(() => window.officeBench.firstFrameMs));
  await settle(page);
  await page.evaluate(() => window.officeBench.pause());
  pages[name] = page;
}

const names = Object.keys(variants);
const samples = Object.fromEntries(names.map((k) => [k, []]));
const levels = Object.fromEntries(names.map((k) => [k, new Set()]));
for (let round = 0; round < ROUNDS; round++) {
  const order = names.map((_, i) => names[(i + round) % names.length]);
  for (const name of order) {
    const page = pages[name];
    await page.bringToFront();
    await page.evaluate(() => window.officeBench.resume());
    await page.evaluate(() => window.officeBench.measure(600, 3)); // settle
    samples[name].push(await page.evaluate((ms) => window.officeBench.measure(ms), SAMPLE_MS));
    levels[name].add(await page.evaluate(() => window.officeBench.level()));
    await page.evaluate(() => window.officeBench.pause());
  }
}
await browser.close();
server.close();

const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
const fps = Object.fromEntries(names.map((k) => [k, median(samples[k])]));
const ratio = (a, b) => median(samples[a].map((v, i) => v / samples[b][i]));
if (process.env.OFFICE_FPS_VERBOSE) console.log(JSON.stringify(samples));

const assets = join(officeDist, 'assets');
const entryName = readFileSync(join(officeDist, 'index.html'), 'utf8').match(/src="\/assets\/([^"]+\.js)"/)?.[1];
const entry = entryName ?? readdirSync(assets).find((f) => f.startsWith('index') && f.endsWith('.js'));
const raw = readFileSync(join(assets, entry));
const brotli = brotliCompressSync(raw, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

const f = (n) => n.toFixed(2);
const drawn = (name) => [...levels[name]].map((l) => l.toFixed(2)).join(', ');
console.log(`office-fps: ${ROUNDS} rotated rounds of ${SAMPLE_MS} ms per variant, 1440x900, headless Chromium (SwiftShader); medians`);
console.log(`  fps clear-only reference:    ${f(fps.clearOnly)}`);
console.log(`  fps nothing selected:        ${f(fps.office)}  (no glow layers: ${f(fps.officeNoGlow)}; held at full resolution: ${f(fps.officeFull)})`);
console.log(`  fps one worker selected:     ${f(fps.selected)}  (no glow layers: ${f(fps.selectedNoGlow)})`);
console.log(`  ratio nothing selected:      ${f(ratio('office', 'officeNoGlow'))}  (goal >= 0.9)`);
console.log(`  ratio worker selected:       ${f(ratio('selected', 'selectedNoGlow'))}  (goal >= 0.7)`);
console.log(`  ratio to clear-only:         ${f(ratio('office', 'clearOnly'))}  (nothing selected; goal >= 0.5; held at full resolution: ${f(ratio('officeFull', 'clearOnly'))})`);
console.log(`  figure tags:                 ${f(fps.officeNoTags)} fps without them, ratio ${f(ratio('office', 'officeNoTags'))}`);
console.log(`  hardware scaling level drawn at (1 = full resolution, 2 = a quarter of the pixels):`);
for (const name of names) console.log(`    ${name.padEnd(16)} ${drawn(name)}`);
console.log(`  time to first frame:         ${Math.round(mean(firstFrames))} ms after navigation start`);
console.log(`  entry chunk ${entry}: ${(raw.length / 1024).toFixed(1)} KiB raw, ${(brotli / 1024).toFixed(1)} KiB Brotli (goal <= 320 KiB)`);
