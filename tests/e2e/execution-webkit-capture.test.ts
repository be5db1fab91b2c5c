// The capture service inside the system web view of this platform (WebKitGTK,
// driven through its MiniBrowser under Xvfb), answering real capture requests of
// the real companion. This web view ignores the WebP request and has a media
// recorder that cannot write WebM: the screenshot must be labelled as what it
// really is, and a recording must fail with the unavailable text.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { isLocalApiPath } from '@tellaro/protocol/paths';
import { requestCapture } from '../support/capture-request.ts';
import { bundlePageScript } from '../support/page-script.ts';
import { makeTestRoot, REPO_ROOT, startCompanion, type RunningCompanion } from '../support/companion-harness.ts';

// Debian's WebKitGTK keeps its MiniBrowser in the library folder of the machine's architecture.
const WEBKIT_LIBDIR = execFileSync('pkg-config', ['--variable=libdir', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim();
const MINIBROWSER = join(WEBKIT_LIBDIR, 'webkit2gtk-4.1', 'MiniBrowser');

let companion: RunningCompanion;
let server: Server;
let browser: ChildProcess | undefined;
let browserOutput = '';

/** Serves the test page and hands "/local-api" on to the companion, as the companion does for its own page. */
async function servePage(script: string, companionOrigin: string): Promise<string> {
  server = createServer(async (req, res) => {
    const url = req.url ?? '/';
    if (!isLocalApiPath(new URL(url, 'http://page').pathname)) {
      res.writeHead(200, { 'content-type': 'text/html' }).end(`<!doctype html><body><script>${script}</script></body>`);
      return;
    }
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const answer = await fetch(companionOrigin + url, {
      method: req.method,
      headers: req.headers['content-type'] ? { 'content-type': req.headers['content-type'] } : {},
      body: req.method === 'GET' ? undefined : Buffer.concat(chunks),
    });
    res.writeHead(answer.status, { 'content-type': answer.headers.get('content-type') ?? 'application/json' });
    res.end(Buffer.from(await answer.arrayBuffer()));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  return `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
}

describe('captures in the WebKitGTK web view', () => {
  beforeAll(async () => {
    // The set-up installs both; a machine without them fails here rather than skipping.
    expect(existsSync(MINIBROWSER), `no WebKitGTK MiniBrowser at ${MINIBROWSER}`).toBe(true);
    expect(existsSync('/usr/bin/xvfb-run'), 'no xvfb-run').toBe(true);
    const script = await bundlePageScript(join(REPO_ROOT, 'tests/e2e/execution-webkit-page.ts'));
    companion = await startCompanion();
    const pageUrl = await servePage(script, companion.origin);
    const root = makeTestRoot('webkit');
    const dirs = Object.fromEntries(['home', 'config', 'data', 'cache', 'runtime'].map((d) => [d, join(root, d)]));
    for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
    browser = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x800x24', MINIBROWSER, pageUrl], {
      detached: true, // its own process group, so the display server goes with it
      stdio: ['ignore', 'pipe', 'pipe'],
      env: {
        ...process.env,
        HOME: dirs.home,
        XDG_CONFIG_HOME: dirs.config,
        XDG_DATA_HOME: dirs.data,
        XDG_CACHE_HOME: dirs.cache,
        XDG_RUNTIME_DIR: dirs.runtime,
      },
    });
    browser.stdout!.on('data', (d) => (browserOutput += d));
    browser.stderr!.on('data', (d) => (browserOutput += d));
  });

  afterAll(async () => {
    if (browser?.pid) {
      try {
        process.kill(-browser.pid, 'SIGTERM');
      } catch {
        /* already gone */
      }
    }
    await new Promise<void>((done) => server?.close(() => done()) ?? done());
    await companion?.stop();
  });

  it('labels a screenshot with the format the web view really produced', async () => {
    const record = await requestCapture(companion.origin, 'screenshot', { format: 'webp' }, 60_000);
    expect(record.status, `${JSON.stringify(record)}\n${browserOutput}`).toBe('completed');
    const bytes = readFileSync(record.path!);
    const actual = bytes.subarray(1, 4).toString() === 'PNG' ? '.png' : bytes.subarray(8, 12).toString() === 'WEBP' ? '.webp' : '?';
    expect(extname(record.path!)).toBe(actual);
    expect(record.metadata).toMatchObject({ width: 320, height: 200, sceneOnly: true });
  });

  it('fails a recording with the unavailable text', async () => {
    const record = await requestCapture(companion.origin, 'recording', { durationSeconds: 1, fps: 12 }, 60_000);
    expect(record).toMatchObject({ status: 'failed', error: 'Scene recording is unavailable in this WebView' });
  });
});
