import { afterAll, beforeAll, expect, test } from 'vitest';
import { startTestApp, type TestApp } from './support.ts';
import { listen } from './sse.ts';

let app: TestApp;
beforeAll(async () => {
  app = await startTestApp({ keepAliveMs: 200 });
});
afterAll(async () => {
  await app?.close();
});

const publish = (event: unknown, headers: Record<string, string> = {}) =>
  app.api('/local-api/office-events', {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify(event),
  });

test('every listener gets every event, in order, as unnamed data frames', async () => {
  const listeners = await Promise.all([1, 2, 3].map(() => listen(`${app.origin}/local-api/office-events`, app.auth)));
  await expect.poll(() => app.hub.size).toBe(3);
  const sent = Array.from({ length: 50 }, (_, i) => ({
    type: i % 2 ? 'tool.started' : 'artifact.created',
    workerId: 'sam',
    sessionId: 's-1',
    seq: i,
    detail: 'multi\nline text',
  }));
  for (const event of sent) expect((await publish(event)).status).toBe(202);

  for (const listener of listeners) {
    await listener.waitFor(() => listener.events().length === sent.length);
    expect(listener.events()).toEqual(sent);
    const dataFrames = listener.frames.filter((f) => f.includes('data: '));
    expect(dataFrames.every((f) => !/^event:/m.test(f))).toBe(true);
  }
  await Promise.all(listeners.map((l) => l.close()));
  await expect.poll(() => app.hub.size).toBe(0);
});

test('a quiet stream carries keep-alive comments and gets CORS for the shell page', async () => {
  const listener = await listen(`${app.origin}/local-api/office-events`, { ...app.auth, origin: 'tellaro://tellaro.localhost' });
  await listener.waitFor((frames) => frames.filter((f) => f.startsWith(':')).length >= 2);
  expect(listener.events()).toEqual([]);
  await listener.close();
});

test('a listener that leaves does not disturb the others', async () => {
  const staying = await listen(`${app.origin}/local-api/office-events`, app.auth);
  const leaving = await listen(`${app.origin}/local-api/office-events`, app.auth);
  await expect.poll(() => app.hub.size).toBe(2);
  await leaving.close();
  await expect.poll(() => app.hub.size).toBe(1);
  await publish({ type: 'task.completed', sessionId: 's-2', result: 'Done' });
  await staying.waitFor(() => staying.events().length === 1);
  expect(staying.events()[0]).toMatchObject({ type: 'task.completed', result: 'Done' });
  await staying.close();
});

test('nesting: as deep as a body needs is delivered, thousands deep is a 400 sentence that reaches no listener', async () => {
  const listener = await listen(`${app.origin}/local-api/office-events`, app.auth);
  const deep = (depth: number, leaf: unknown = 1): unknown => JSON.parse('['.repeat(depth) + JSON.stringify(leaf) + ']'.repeat(depth));
  const cases: Array<[string, string, number]> = [
    ['63 levels under the event', JSON.stringify({ type: 'x.deep', seq: 1, data: deep(63) }), 202],
    ['brackets inside text do not count', JSON.stringify({ type: 'x.deep', seq: 2, data: '[{'.repeat(5000), q: 'a\\"[[[[' }), 202],
    ['escaped quotes do not end the text early', JSON.stringify({ type: 'x.deep', seq: 3, data: deep(10, '\\"[[[[[[[[[[[[') }), 202],
    ['65 levels', JSON.stringify({ type: 'x.deep', seq: 4, data: deep(64) }), 400],
    ['5000 levels of objects', `{"type":"x.deep","seq":5,"data":${'{"a":'.repeat(5000)}1${'}'.repeat(5000)}}`, 400],
  ];
  for (const [name, body, status] of cases) {
    const answer = await app.api('/local-api/office-events', { method: 'POST', headers: { 'content-type': 'application/json' }, body });
    expect(answer.status, name).toBe(status);
    if (status === 400) expect(((await answer.json()) as { error: string }).error, name).toMatch(/^The request body nests .* levels deep; .*\.$/);
  }
  expect((await publish({ type: 'x.deep', seq: 'end' })).status).toBe(202);
  await listener.waitFor(() => listener.events().some((e) => e.seq === 'end'));
  expect(listener.events().map((e) => e.seq)).toEqual([1, 2, 3, 'end']);
  await listener.close();
});
