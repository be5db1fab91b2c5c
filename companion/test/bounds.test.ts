import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import type { CompanionLimits } from '../src/limits.ts';
import { startTestApp, writeScript, type TestApp } from './support.ts';

/** Each bound of what the companion takes on at once ends in a sentence, and lets the next one in once there is room. */
let app: TestApp | undefined;
afterEach(async () => {
  await app?.close();
  app = undefined;
});

async function start(limits: Partial<CompanionLimits>, overrides: Parameters<typeof startTestApp>[0] = {}): Promise<TestApp> {
  app = await startTestApp({ limits, ...overrides });
  return app;
}

const json = (body: unknown): RequestInit => ({ method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
const requestCapture = (a: TestApp) => a.api(ROUTES.captures, json({ kind: 'screenshot' }));
const png = (bytes: number) => `data:image/png;base64,${Buffer.alloc(bytes, 1).toString('base64')}`;
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe('capture requests', () => {
  test('one that no office view answers in time fails with a sentence, and its waiter hears so at once', async () => {
    const a = await start({ captureRequestTtlMs: 400 });
    const created: any = await (await requestCapture(a)).json();
    const began = Date.now();
    const record: any = await (await a.api(`/local-api/captures/${created.id}?waitMs=10000`)).json();
    expect(Date.now() - began).toBeLessThan(5000);
    expect(record).toMatchObject({ status: 'failed', error: expect.stringMatching(/^No office view answered this capture request within .*; is Tellaro open\?$/) });
    expect(((await (await a.api(ROUTES.capturesPending)).json()) as any).requests).toEqual([]);
    // A view that answers late is told the request is over.
    expect((await a.api(`/local-api/captures/${created.id}/result`, json({ dataUrl: png(8) }))).status).toBe(409);
  });

  test('only so many wait at once; a finished one makes room', async () => {
    const a = await start({ pendingCaptures: 2 });
    const [first] = await Promise.all([requestCapture(a), requestCapture(a)]).then((r) => Promise.all(r.map((x) => x.json() as any)));
    const refused = await requestCapture(a);
    expect(refused.status).toBe(429);
    expect(((await refused.json()) as any).error).toMatch(/^2 capture requests are already waiting for the office view/);
    await a.api(`/local-api/captures/${first.id}/fail`, json({ error: 'no canvas' }));
    expect((await requestCapture(a)).status).toBe(201);
  });

  test.each([
    ['files', { captureFolderFiles: 2 }, [100, 100, 100, 100], [2, 3]],
    ['bytes', { captureFolderBytes: 2500 }, [1000, 1000, 1000, 1000], [2, 3]],
    ['bytes, the newest alone over the bound', { captureFolderBytes: 2500 }, [1000, 1000, 4000], [2]],
  ])('the captures folder keeps the newest within its bound of %s', async (_name, limits, sizes, kept) => {
    const a = await start(limits);
    const saved: string[] = [];
    for (const bytes of sizes) {
      const created: any = await (await requestCapture(a)).json();
      const answer: any = await (await a.api(`/local-api/captures/${created.id}/result`, json({ dataUrl: png(bytes) }))).json();
      saved.push(answer.path);
      await pause(15); // distinct modification times
    }
    expect(saved.map((file) => fs.existsSync(file))).toEqual(saved.map((_file, index) => kept.includes(index)));
  });
});

/** Starts a capture upload that declares a large body and sends only its start, keeping the exchange open. */
function openUpload(a: TestApp, id: string): { request: http.ClientRequest; answered: Promise<number> } {
  const head = '{"dataUrl":"data:image/png;base64,';
  const request = http.request({
    host: '127.0.0.1',
    port: a.port(),
    method: 'POST',
    path: `/local-api/captures/${id}/result`,
    headers: { ...a.auth, 'content-type': 'application/json', 'content-length': String(head.length + 1_000_000) },
  });
  const answered = new Promise<number>((resolve) => {
    request.on('response', (response) => resolve(response.statusCode ?? 0));
    request.on('error', () => resolve(-1));
  });
  request.write(head);
  return { request, answered };
}

test('capture results are received only so many at once; one cut off makes room', async () => {
  const a = await start({ captureUploads: 1 });
  const [first, second] = await Promise.all([requestCapture(a), requestCapture(a)]).then((r) => Promise.all(r.map((x) => x.json() as any)));
  const upload = openUpload(a, first.id);
  await pause(200);
  const refused = await a.api(`/local-api/captures/${second.id}/result`, json({ dataUrl: png(8) }));
  expect(refused.status).toBe(429);
  expect(((await refused.json()) as any).error).toMatch(/^The companion is already receiving 1 capture results, the most it takes at once; send this one again/);
  upload.request.destroy();
  await upload.answered;
  await expect.poll(async () => (await a.api(`/local-api/captures/${second.id}/result`, json({ dataUrl: png(8) }))).status).toBe(200);
});

test('office event streams are served only so many at once; a closed one makes room', async () => {
  const a = await start({ eventListeners: 2 });
  const streams = [new AbortController(), new AbortController()];
  for (const stream of streams) expect((await a.api(ROUTES.officeEvents, { signal: stream.signal })).status).toBe(200);
  const refused = await a.api(ROUTES.officeEvents);
  expect(refused.status).toBe(429);
  expect(((await refused.json()) as any).error).toMatch(/^2 office event streams are already open, the most the companion serves; close an office window/);
  streams[0].abort();
  await expect.poll(() => a.hub.size).toBe(1);
  const again = new AbortController();
  expect((await a.api(ROUTES.officeEvents, { signal: again.signal })).status).toBe(200);
  again.abort();
  streams[1].abort();
});

test('executions run only so many at once; one that ends makes room', async () => {
  const bin = makeTestRoot('slow-codex');
  // A Codex stand-in that never answers: the turn stays running until its client goes.
  const codex = writeScript(path.join(bin, 'codex'), 'exec sleep 60');
  const a = await start({ runningExecutions: 1 }, { codexEntrypoint: codex });
  try {
    const running = new AbortController();
    const first = await a.api(ROUTES.executions, { ...json({ title: 'First' }), signal: running.signal });
    expect(first.status).toBe(200);
    const refused = await a.api(ROUTES.executions, json({ title: 'Second' }));
    expect(refused.status).toBe(429);
    expect(((await refused.json()) as any).error).toMatch(/^1 tasks are already running, the most the companion runs at once; wait for one to finish or stop one/);
    const rows = (a.db.prepare('SELECT title FROM executions').all() as Array<{ title: string }>).map((r) => r.title);
    expect(rows).toEqual(['First']);
    running.abort();
    await expect.poll(async () => {
      const next = await a.api(ROUTES.executions, json({ title: 'Third', workspacePath: path.join(bin, 'missing') }));
      return next.status; // refused for its folder, not for the bound
    }, { timeout: 10_000 }).toBe(400);
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
});
