// Frame rate of the office while it animates (a worker walking to and fro,
// the camera orbiting) at full resolution, beside the clear-only page, side
// by side in one browser; run.sh pins the whole run to two cores. Also the
// office still but held drawing, for what the animation itself costs.
import { join, resolve } from 'node:path';
import { median, openWarmedPages } from '../lib/office-page.mjs';

const here = resolve(new URL('.', import.meta.url).pathname);
const SAMPLE_MS = Number(process.env.OFFICE_FPS_SAMPLE_MS ?? 2500);
const ROUNDS = Number(process.env.OFFICE_FPS_ROUNDS ?? 6);

const variants = {
  clearOnly: 'clear-only.html',
  animated: '?resolution=full&animate=on',
  stillHeld: '?resolution=full',
};

const { pages, close } = await openWarmedPages(join(here, 'dist'), variants);

const names = Object.keys(variants);
const samples = Object.fromEntries(names.map((k) => [k, []]));
for (let round = 0; round < ROUNDS; round++) {
  for (const name of names.map((_, i) => names[(i + round) % names.length])) {
    const page = pages[name];
    await page.bringToFront();
    await page.evaluate(() => window.officeBench.resume());
    await page.evaluate(() => window.officeBench.measure(600, 3));
    samples[name].push(await page.evaluate((ms) => window.officeBench.measure(ms), SAMPLE_MS));
    await page.evaluate(() => window.officeBench.pause());
  }
}
await close();

const f = (n) => n.toFixed(2);
const ratio = (a, b) => samples[a].map((v, i) => v / samples[b][i]);
const spread = (values) => `${f(Math.min(...values))}-${f(Math.max(...values))}`;
console.log(`office-fps animated: ${ROUNDS} rotated rounds of ${SAMPLE_MS} ms, 1440x900 at full resolution, headless Chromium (SwiftShader), CPU affinity ${process.env.OFFICE_FPS_CORES ?? 'as started'}; medians (spread)`);
for (const name of names) console.log(`  fps ${name.padEnd(10)} ${f(median(samples[name])).padStart(6)}  (${spread(samples[name])})`);
console.log(`  ratio animated to clear-only: ${f(median(ratio('animated', 'clearOnly')))}  (${spread(ratio('animated', 'clearOnly'))}; goal >= 0.8)`);
console.log(`  ratio still (held) to clear-only: ${f(median(ratio('stillHeld', 'clearOnly')))}`);
