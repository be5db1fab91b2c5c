import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import type { AddressInfo } from 'node:net';
import { chromium, type Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import { startTestApp, streamUntilSentinel, writeScript, type TestApp } from './support.ts';

/**
 * What a real browser may and may not do with the companion: a page of an
 * allowed origin gets its preflighted JSON calls and the event stream; a page
 * elsewhere (any web site the user visits) gets nothing done, not even a
 * request that needs no preflight.
 */
let app: TestApp;
let browser: Browser;
let foreign: http.Server;
let foreignOrigin: string;
let root: string;
let pickerMarker: string;

beforeAll(async () => {
  root = makeTestRoot('browser');
  pickerMarker = path.join(root, 'picker-was-opened');
  writeScript(path.join(root, 'bin', 'zenity'), `touch "${pickerMarker}"; echo /tmp`);
  app = await startTestApp({ pickers: { env: { PATH: `${path.join(root, 'bin')}:/usr/bin:/bin`, DISPLAY: ':99' } } });
  foreign = http.createServer((_req, res) => res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>elsewhere</title>'));
  await new Promise<void>((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  foreignOrigin = `http://127.0.0.1:${(foreign.address() as AddressInfo).port}`;
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
});
afterAll(async () => {
  await browser?.close();
  await new Promise((resolve) => foreign?.close(resolve));
  await app?.close();
  fs.rmSync(root, { recursive: true, force: true });
});

test('a page of an allowed origin makes preflighted calls and reads the event stream across origins', async () => {
  const page = await browser.newPage();
  await page.goto(`${app.origin}/`);
  // localhost and 127.0.0.1 are different origins: this is a real CORS exchange with a preflight.
  const api = `http://localhost:${app.port()}`;
  const outcome = await page.evaluate(async ({ base, token }) => {
    const authorization = `Bearer ${token}`;
    const received = new Promise<any>((resolve) => {
      const stream = new EventSource(`${base}/local-api/office-events?token=${token}`);
      stream.onmessage = (event) => {
        stream.close();
        resolve(JSON.parse(event.data));
      };
      stream.onopen = () =>
        void fetch(`${base}/local-api/office-events`, {
          method: 'POST',
          headers: { 'content-type': 'application/json', authorization },
          body: JSON.stringify({ type: 'tool.started', workerId: 'lena', tool: 'Figma' }),
        });
    });
    const refused = await fetch(`${base}/local-api/executions`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization },
      body: JSON.stringify({ title: 'x', workspacePath: '/no/such/folder' }),
    });
    // Without the secret the page can read why it was turned away.
    const unauthorized = await fetch(`${base}/local-api/captures/pending`);
    return {
      event: await received,
      refusedStatus: refused.status,
      refusedBody: await refused.json(),
      unauthorizedStatus: unauthorized.status,
      unauthorizedBody: await unauthorized.json(),
    };
  }, { base: api, token: app.token });
  expect(outcome.event).toEqual({ type: 'tool.started', workerId: 'lena', tool: 'Figma' });
  // The error body is readable by the page: the view shows it to the user.
  expect(outcome.refusedStatus).toBe(400);
  expect(outcome.refusedBody.error).toBe('The workspace folder /no/such/folder does not exist.');
  expect(outcome.unauthorizedStatus).toBe(401);
  expect(outcome.unauthorizedBody.error).toMatch(/needs the Tellaro app's secret/);
  await page.close();
});

test('a page of any other origin gets nothing done', async () => {
  const page = await browser.newPage();
  await page.goto(`${foreignOrigin}/`);
  const listener = await app.api('/local-api/office-events');
  const results = await page.evaluate(async (base) => {
    const attempt = async (init: RequestInit & { url: string }) => {
      try {
        const response = await fetch(init.url, init);
        return `status ${response.status}`;
      } catch (error) {
        return `failed: ${(error as Error).name}`;
      }
    };
    return [
      await attempt({ url: `${base}/local-api/office-events`, method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ type: 'task.started', title: 'spoofed' }) }),
      // Requests a page may send without a preflight; the server must still refuse them.
      await attempt({ url: `${base}/local-api/pick-workspace`, method: 'POST', mode: 'no-cors' }),
      await attempt({ url: `${base}/local-api/office-events`, method: 'POST', mode: 'no-cors', headers: { 'content-type': 'text/plain' }, body: '{"type":"task.started","title":"spoofed"}' }),
      await attempt({ url: `${base}/local-api/captures/pending`, method: 'GET' }),
    ];
  }, app.origin);

  expect(results[0]).toBe('failed: TypeError');
  expect(results[1]).toBe('status 0'); // opaque: the page learns nothing
  expect(results[2]).toBe('status 0');
  expect(results[3]).toBe('failed: TypeError');
  expect(fs.existsSync(pickerMarker)).toBe(false);
  const delivered = await streamUntilSentinel(app, listener);
  expect(delivered).toContain('sentinel-');
  expect(delivered).not.toContain('spoofed');
  await page.close();
});
