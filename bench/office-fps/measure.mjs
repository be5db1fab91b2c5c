// Frame rate of the office in headless Chromium (software WebGL), with and
// without glow layers, side by side in one run; time to first frame; Brotli
// size of the product's entry chunk.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { chromium } from 'playwright-core';

const here = resolve(new URL('.', import.meta.url).pathname);
const repo = resolve(here, '../..');
const benchDist = join(here, 'dist');
const officeDist = join(repo, 'office/dist');
const SAMPLE_MS = Number(process.env.OFFICE_FPS_SAMPLE_MS ?? 6000);
const ROUNDS = Number(process.env.OFFICE_FPS_ROUNDS ?? 2);

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

function serve(root) {
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (path === '/local-api/office-events') {
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      res.write(': open\n\n');
      return;
    }
    if (path.startsWith('/local-api/')) {
      res.writeHead(200, { 'content-type': 'application/json' }).end(path.endsWith('/pending') ? '{"requests":[]}' : '{}');
      return;
    }
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) return res.writeHead(404).end();
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--no-sandbox',
    '--disable-background-networking',
    '--disable-component-update',
    '--no-first-run',
  ],
});
const server = await serve(benchDist);
const base = `http://127.0.0.1:${server.address().port}/`;

async function fpsOf(query) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(base + query);
  await page.waitForFunction(() => window.officeBench?.firstFrameMs !== undefined, undefined, { timeout: 120_000 });
  await page.evaluate(() => window.officeBench.measure(1500)); // warm-up
  const fps = await page.evaluate((ms) => window.officeBench.measure(ms), SAMPLE_MS);
  const firstFrameMs = await page.evaluate(() => window.officeBench.firstFrameMs);
  await page.close();
  return { fps, firstFrameMs };
}

const variants = {
  office: '?',
  officeNoGlow: '?glow=off',
  selected: '?select=alex',
  selectedNoGlow: '?select=alex&glow=off',
};
const samples = Object.fromEntries(Object.keys(variants).map((k) => [k, []]));
const firstFrames = [];
// Interleaved rounds: the machine is shared, so each ratio compares neighbours in time.
for (let round = 0; round < ROUNDS; round++) {
  for (const [name, query] of Object.entries(variants)) {
    const { fps, firstFrameMs } = await fpsOf(query);
    samples[name].push(fps);
    if (name === 'office') firstFrames.push(firstFrameMs);
  }
}
await browser.close();
server.close();

const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
const fps = Object.fromEntries(Object.entries(samples).map(([k, v]) => [k, mean(v)]));

const assets = join(officeDist, 'assets');
const entryName = readFileSync(join(officeDist, 'index.html'), 'utf8').match(/src="\/assets\/([^"]+\.js)"/)?.[1];
const entry = entryName ?? readdirSync(assets).find((f) => f.startsWith('index') && f.endsWith('.js'));
const raw = readFileSync(join(assets, entry));
const brotli = brotliCompressSync(raw, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

const f = (n) => n.toFixed(2);
console.log(`office-fps: ${ROUNDS} interleaved rounds of ${SAMPLE_MS} ms, 1440x900, headless Chromium (SwiftShader)`);
console.log(`  fps nothing selected:        ${f(fps.office)}  (no glow layers: ${f(fps.officeNoGlow)})`);
console.log(`  fps one worker selected:     ${f(fps.selected)}  (no glow layers: ${f(fps.selectedNoGlow)})`);
console.log(`  ratio nothing selected:      ${f(fps.office / fps.officeNoGlow)}  (goal >= 0.9)`);
console.log(`  ratio worker selected:       ${f(fps.selected / fps.selectedNoGlow)}  (goal >= 0.7)`);
console.log(`  time to first frame:         ${Math.round(mean(firstFrames))} ms after navigation start`);
console.log(`  entry chunk ${entry}: ${(raw.length / 1024).toFixed(1)} KiB raw, ${(brotli / 1024).toFixed(1)} KiB Brotli (goal <= 320 KiB)`);
