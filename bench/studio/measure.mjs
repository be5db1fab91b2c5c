// Office studio in headless Chromium (software WebGL): frame rate with the
// studio open (Alex under the move gizmo, 20 library objects placed) against
// the same office with the studio closed, in rotated rounds of one run; the
// median time to import a 5 MB GLB; the most live WebGL contexts seen while
// the studio's first thumbnail pass runs.
import { resolve, join } from 'node:path';
import { launchChromium, median, serveOffice } from '../lib/office-page.mjs';
import { makeGlb } from '../../tests/support/make-glb.mjs';

const here = resolve(new URL('.', import.meta.url).pathname);
const SAMPLE_MS = Number(process.env.STUDIO_SAMPLE_MS ?? 2500);
const ROUNDS = Number(process.env.STUDIO_ROUNDS ?? 6);
const IMPORTS = Number(process.env.STUDIO_IMPORTS ?? 5);

const browser = await launchChromium();
const server = await serveOffice(join(here, 'dist'));
const base = `http://127.0.0.1:${server.address().port}/`;

async function openPage(query) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(base + query);
  await page.waitForFunction(() => window.officeBench?.firstFrameMs !== undefined && window.officeStudioBench, undefined, { timeout: 120_000 });
  await page.evaluate(() => window.officeStudioBench.ready());
  return page;
}

// Contexts first, on a page whose studio has not opened yet (the hub's Overview picture is live).
const fresh = await openPage('');
const contexts = await fresh.evaluate(() => window.officeStudioBench.contextsDuringThumbnails());

// Import time: a 5 MB model, imported and deleted again, several times.
const model = Array.from(makeGlb({ bytes: 5 * 1024 * 1024 }));
const imports = [];
for (let i = 0; i < IMPORTS; i++) imports.push(await fresh.evaluate((bytes) => window.officeStudioBench.importOnce(bytes), model));
await fresh.close();

// STUDIO_WITHOUT=grid,edges,... adds open pages each missing one part, to see where the open studio's time goes.
const parts = (process.env.STUDIO_WITHOUT ?? '').split(',').filter(Boolean);
const variants = { open: '?studio=open', closed: '?studio=closed', ...Object.fromEntries(parts.map((p) => [`no ${p}`, `?studio=open&without=${p}`])) };
const pages = {};
for (const [name, query] of Object.entries(variants)) {
  // Each page settles its adaptive resolution alone, then waits paused: open pages drawing at once would starve the next.
  const page = await openPage(query);
  await page.evaluate(() => window.officeBench.measure(12_000, 3));
  await page.evaluate(() => window.officeBench.pause());
  pages[name] = page;
}
const names = Object.keys(pages);
const samples = Object.fromEntries(names.map((n) => [n, []]));
const levels = Object.fromEntries(names.map((n) => [n, new Set()]));
for (let round = 0; round < ROUNDS; round++) {
  const order = names.map((_, i) => names[(i + round) % names.length]);
  for (const name of order) {
    const page = pages[name];
    await page.bringToFront();
    await page.evaluate(() => window.officeBench.resume());
    await page.evaluate(() => window.officeBench.measure(600, 3));
    samples[name].push(await page.evaluate((ms) => window.officeBench.measure(ms), SAMPLE_MS));
    levels[name].add(await page.evaluate(() => window.officeBench.level()));
    await page.evaluate(() => window.officeBench.pause());
  }
}
await browser.close();
server.close();

const f = (n) => n.toFixed(2);
const ratio = median(samples.open.map((v, i) => v / samples.closed[i]));
console.log(`studio: ${ROUNDS} rotated rounds of ${SAMPLE_MS} ms per variant, 1440x900, headless Chromium (SwiftShader); medians`);
console.log(`  fps studio closed (20 decor objects):          ${f(median(samples.closed))}  (scaling level ${[...levels.closed].join(', ')})`);
console.log(`  fps studio open, gizmo on Alex, 20 decor:      ${f(median(samples.open))}  (scaling level ${[...levels.open].join(', ')})`);
console.log(`  ratio open / closed:                           ${f(ratio)}  (goal >= 0.8)`);
for (const name of names.filter((n) => n.startsWith('no '))) {
  const r = median(samples[name].map((v, i) => v / samples.closed[i]));
  console.log(`  open, ${name.padEnd(10)} ${f(median(samples[name])).padStart(6)} fps, ratio to closed ${f(r)}  (scaling level ${[...levels[name]].join(', ')})`);
}
console.log(`  import of a ${(model.length / 1024 / 1024).toFixed(1)} MB GLB: median ${Math.round(median(imports))} ms over ${IMPORTS} (${imports.map(Math.round).join(', ')} ms)`);
console.log(`  live WebGL contexts while thumbnails render:   ${contexts.max} at most over ${contexts.samples} frames, ${contexts.pictures} pictures made (goal <= 2)`);
