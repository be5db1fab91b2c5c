// What the browser benchmarks share: a static server for a built office page
// with a quiet local API, headless Chromium as the tests start it, and medians.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { launchChromium } from '../../tests/support/chromium.mjs';

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

/**
 * Serves `root` on a free loopback port; the local API answers empty and the
 * event stream stays open. `answer(req, res, path)` may take a request first
 * (it returns true when it did), as a stand-in companion route.
 */
export function serveOffice(root, answer = () => false) {
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (answer(req, res, path)) return;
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

export { launchChromium };

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/**
 * Serves the built bench office in `dist` and opens one page a variant at
 * 1440 × 900, each drawn until its shaders are compiled and its first walk
 * is under way, then paused so the rounds measure them in turn.
 */
export async function openWarmedPages(dist, variants) {
  const browser = await launchChromium();
  const server = await serveOffice(dist);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const pages = {};
  for (const [name, query] of Object.entries(variants)) {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.goto(base + query);
    await page.waitForFunction(() => window.officeBench?.firstFrameMs !== undefined, undefined, { timeout: 120_000 });
    await page.evaluate(() => window.officeBench.measure(3000, 3));
    await page.evaluate(() => window.officeBench.pause());
    pages[name] = page;
  }
  const close = async () => {
    await browser.close();
    server.close();
  };
  return { pages, close };
}
