import fs from 'node:fs';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { parseDataUrl } from '../src/captures/queue.ts';
import { startTestApp, type TestApp } from './support.ts';

let app: TestApp;
beforeAll(async () => {
  app = await startTestApp();
});
afterAll(async () => {
  await app?.close();
});

const post = (pathname: string, body: unknown) =>
  app.api(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
const pendingIds = async () => ((await (await app.api(`/local-api/captures/pending`)).json()) as any).requests.map((r: any) => r.id);

const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');

test('a capture request is listed until its result arrives, then saved under the data folder', async () => {
  const created = await (await post('/local-api/captures', { kind: 'recording', options: { durationSeconds: 3, fps: 24 } })).json();
  const listed = ((await (await app.api(`/local-api/captures/pending`)).json()) as any).requests;
  expect(listed).toContainEqual({ id: created.id, kind: 'recording', options: { durationSeconds: 3, fps: 24 } });

  // Someone waits for the outcome while the office view answers.
  const waiting = app.api(`/local-api/captures/${created.id}?waitMs=10000`).then((r) => r.json());
  const video = Buffer.from('1a45dfa3 recording bytes');
  const answer = await post(`/local-api/captures/${created.id}/result`, {
    dataUrl: `data:video/webm;codecs=vp9;base64,${video.toString('base64')}`,
    metadata: { width: 1440, height: 900, fps: 24, durationSeconds: 3, sceneOnly: true },
  });
  expect(answer.status).toBe(200);

  const record: any = await waiting;
  expect(record.status).toBe('completed');
  expect(record.path.startsWith(app.dataDir)).toBe(true);
  expect(record.path.endsWith('.webm')).toBe(true);
  expect(fs.readFileSync(record.path)).toEqual(video);
  expect(record.metadata).toMatchObject({ width: 1440, fps: 24, sceneOnly: true });
  expect(await pendingIds()).not.toContain(created.id);

  const again = await post(`/local-api/captures/${created.id}/result`, { dataUrl: `data:image/png;base64,${PNG.toString('base64')}` });
  expect(again.status).toBe(409);
});

test('a wait that times out leaves no listener behind', async () => {
  const created = await (await post('/local-api/captures', { kind: 'screenshot' })).json();
  // Long enough for all three to be waiting at once even on a loaded machine.
  const waits = [1, 2, 3].map(() => app.api(`/local-api/captures/${created.id}?waitMs=1500`).then((r) => r.json()));
  await expect.poll(() => app.captures.waiting(created.id), { timeout: 1400, interval: 10 }).toBe(3);
  for (const record of await Promise.all(waits)) expect(record).toMatchObject({ id: created.id, status: 'pending' });
  expect(app.captures.waiting(created.id)).toBe(0);

  // A wait that ends because the result came leaves none either.
  const answered = app.api(`/local-api/captures/${created.id}?waitMs=10000`).then((r) => r.json());
  await expect.poll(() => app.captures.waiting(created.id)).toBe(1);
  await post(`/local-api/captures/${created.id}/fail`, { error: 'No canvas' });
  expect(await answered).toMatchObject({ status: 'failed' });
  expect(app.captures.waiting(created.id)).toBe(0);
});

test("a failure closes the request with the view's message", async () => {
  const created = await (await post('/local-api/captures', { kind: 'recording' })).json();
  const failed = await post(`/local-api/captures/${created.id}/fail`, { error: 'Scene recording is unavailable in this WebView' });
  expect(failed.status).toBe(200);
  expect(await pendingIds()).not.toContain(created.id);
  const record: any = await (await app.api(`/local-api/captures/${created.id}`)).json();
  expect(record).toMatchObject({ status: 'failed', error: 'Scene recording is unavailable in this WebView', path: null });
  expect((await post(`/local-api/captures/${created.id}/fail`, { error: 'again' })).status).toBe(409);
});

test('a result that is not an image or video data URL is refused and the request stays pending', async () => {
  const created = await (await post('/local-api/captures', { kind: 'screenshot', options: { format: 'png' } })).json();
  for (const dataUrl of ['not a data url', 'data:text/html;base64,PGgxPg==', 'data:image/png,rawtext', 'data:image/png;base64,@@@@']) {
    const response = await post(`/local-api/captures/${created.id}/result`, { dataUrl });
    expect(response.status).toBe(400);
    expect(((await response.json()) as any).error).toMatch(/data URL/);
  }
  expect(await pendingIds()).toContain(created.id);
});

test('a result as large as a 60 s recording is accepted', async () => {
  const created = await (await post('/local-api/captures', { kind: 'recording', options: { durationSeconds: 60 } })).json();
  const video = Buffer.alloc(60 * 1024 * 1024, 7); // 60 s at 8 Mbit/s
  const response = await post(`/local-api/captures/${created.id}/result`, {
    dataUrl: `data:video/webm;base64,${video.toString('base64')}`,
    metadata: { durationSeconds: 60, fps: 30 },
  });
  expect(response.status).toBe(200);
  const record: any = await (await app.api(`/local-api/captures/${created.id}`)).json();
  expect(fs.statSync(record.path).size).toBe(video.length);
}, 120_000);

test.each([
  ['data:image/png;base64,iVBORw0K', 'image/png'],
  ['data:image/webp;base64,UklGRg==', 'image/webp'],
  ['data:video/webm;codecs=vp9;base64,GkXfow==', 'video/webm'],
  ['DATA:IMAGE/PNG;BASE64,iVBORw0K', null],
  ['data:image/jpeg;base64,/9j/', null],
])('parseDataUrl(%s)', (dataUrl, mediaType) => {
  expect(parseDataUrl(dataUrl)?.mediaType ?? null).toBe(mediaType);
});
