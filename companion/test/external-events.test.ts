import { Writable } from 'node:stream';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import { SessionOwners } from '../src/external-events/session-owners.ts';
import { loggerOptions } from '../src/logging.ts';
import { listen, type SseListener } from './sse.ts';
import { rawRequest, startTestApp, type TestApp } from './support.ts';

/**
 * The receiver for outside tools: a credential per tool, limited to chosen
 * workers; what it accepts reaches the office stream unchanged, what it
 * refuses reaches nothing.
 */
let app: TestApp;
const lines: string[] = [];
let maya: string;
let stream: SseListener;

async function createCredential(target: TestApp, body: { id: string; name: string; workerIds: string[] }) {
  const response = await target.api(ROUTES.toolCredentials, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: (await response.json()) as any };
}

function post(target: TestApp, token: string | undefined, body: unknown, headers: Record<string, string> = {}) {
  return rawRequest(target.eventsOrigin, 'POST', '/events', {
    headers: {
      'content-type': 'application/json',
      ...(token === undefined ? {} : { authorization: `Bearer ${token}` }),
      ...headers,
    },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
}

beforeAll(async () => {
  const sink = new Writable({
    write(chunk, _encoding, done) {
      lines.push(String(chunk));
      done();
    },
  });
  app = await startTestApp({ logger: { ...(loggerOptions('debug') as object), stream: sink } });
  maya = (await createCredential(app, { id: 'n8n', name: 'n8n', workerIds: ['maya'] })).body.token;
  stream = await listen(`${app.origin}${ROUTES.officeEvents}`, app.auth);
});
afterAll(async () => {
  await stream?.close();
  await app?.close();
});

/** The JSON text of an object nested `depth` levels deep (too deep for JSON.stringify here). */
const nested = (depth: number) => '{"a":'.repeat(depth) + '1' + '}'.repeat(depth);

/** Posts a sentinel as maya and returns what the stream delivered up to it. */
async function deliveredUpToSentinel(): Promise<any[]> {
  const sentinel = `sentinel-${Math.random()}`;
  expect((await post(app, maya, { type: 'workflow.note', workerId: 'maya', detail: sentinel })).status).toBe(202);
  await stream.waitFor(() => stream.events().some((e) => e.detail === sentinel));
  return stream.events();
}

describe('the receiver refuses, and nothing reaches the office', () => {
  const spoof = (n: number, extra: Record<string, unknown> = {}) => ({ type: 'task.started', workerId: 'maya', title: `refused-${n}`, ...extra });
  const cases: Array<[string, () => Promise<{ status: number; body: any; headers: any }>, number, RegExp]> = [
    ['no credential', () => post(app, undefined, spoof(1)), 401, /Authorization: Bearer/],
    ['an unknown token', () => post(app, `tlx_${'A'.repeat(43)}`, spoof(2)), 401, /not valid/],
    ['the token cut short', () => post(app, maya.slice(0, -1), spoof(3)), 401, /not valid/],
    ['the token as Basic credentials', () => post(app, undefined, spoof(4), { authorization: `Basic ${maya}` }), 401, /not valid/],
    ["the app's own secret", () => post(app, app.token, spoof(5)), 401, /not valid/],
    ['a worker the credential does not allow', () => post(app, maya, spoof(6, { workerId: 'alex' })), 403, /"alex"/],
    ['no worker at all, which means alex', () => post(app, maya, { type: 'tool.started', tool: 'refused-7' }), 403, /"alex"/],
    ["an allowed workerId under another worker's lane", () => post(app, maya, spoof(8, { lane: { workerId: 'sam' } })), 403, /"sam"/],
    ['malformed JSON', () => post(app, maya, '{"type": "refused-9"'), 400, /not valid JSON/],
    ['a list instead of one event', () => post(app, maya, [spoof(10)]), 400, /invalid/],
    ['an event without a type', () => post(app, maya, { workerId: 'maya', title: 'refused-11' }), 400, /invalid/],
    ['an oversized event', () => post(app, maya, spoof(12, { detail: 'x'.repeat(300 * 1024) })), 413, /too large/],
    ['a form body', () => post(app, maya, 'type=refused-13', { 'content-type': 'application/x-www-form-urlencoded' }), 415, /JSON/],
    ['an event nested thousands deep', () => post(app, maya, `{"type":"task.started","workerId":"maya","title":"refused-15","deep":${nested(5000)}}`), 400, /levels deep/],
  ];

  test.each(cases)('%s', async (_name, send, status, message) => {
    const answer = await send();
    expect(answer.status).toBe(status);
    expect(answer.body.error).toMatch(message);
    if (status === 401) expect(answer.headers['www-authenticate']).toContain('Bearer');
  });

  test('it serves POST /events and nothing else, never the local API', async () => {
    const attempts = [
      rawRequest(app.eventsOrigin, 'GET', '/events', { headers: { authorization: `Bearer ${maya}` } }),
      rawRequest(app.eventsOrigin, 'POST', ROUTES.officeEvents, {
        headers: { authorization: `Bearer ${app.token}`, 'content-type': 'application/json' },
        body: JSON.stringify({ type: 'task.started', title: 'refused-14' }),
      }),
      rawRequest(app.eventsOrigin, 'GET', ROUTES.toolCredentials, { headers: { authorization: `Bearer ${app.token}` } }),
      rawRequest(app.eventsOrigin, 'GET', '/', {}),
    ];
    for (const answer of await Promise.all(attempts)) {
      expect(answer.status).toBe(404);
      expect(answer.text).not.toContain('n8n');
    }
  });

  test('none of the refused events was delivered', async () => {
    const delivered = JSON.stringify(await deliveredUpToSentinel());
    expect(delivered).not.toContain('refused-');
  });
});

describe('accepted events reach the office stream unchanged', () => {
  const families: Array<Record<string, unknown>> = [
    { type: 'task.started', workerId: 'maya', title: 'Summarise new leads', taskType: 'research', runtime: { id: 'n8n', name: 'n8n' }, sessionId: 's-1' },
    { type: 'tool.started', workerId: 'maya', tool: 'http', activity: 'Fetching leads', sessionId: 's-1' },
    { type: 'tool.completed', workerId: 'maya', tool: 'http', sessionId: 's-1' },
    { type: 'approval.requested', workerId: 'maya', detail: 'Send the summary?', sessionId: 's-1' },
    { type: 'artifact.created', workerId: 'maya', artifact: { title: 'Leads.md', path: '/tmp/leads.md' }, sessionId: 's-1' },
    { type: 'workflow.step', workerId: 'maya', activity: 'Sorting by region', custom: { nested: [1, 2] } },
    { type: 'task.completed', lane: { workerId: 'maya' }, workerId: 'alex', result: 'Done: 12 leads' },
    { type: 'task.failed', workerId: 'maya', detail: 'The CRM timed out', sessionId: 's-2' },
  ];

  test('every family, in the order posted', async () => {
    const before = stream.events().length;
    for (const event of families) {
      const answer = await post(app, maya, event);
      expect(answer.status, String(event.type)).toBe(202);
      expect(answer.body).toEqual({ ok: true });
    }
    await stream.waitFor(() => stream.events().length >= before + families.length);
    expect(stream.events().slice(before)).toEqual(families);
  });

  test('a credential allowed several workers may move each of them', async () => {
    const both = (await createCredential(app, { id: 'zapier-team', name: 'Zapier team', workerIds: ['maya', 'alex'] })).body.token;
    expect((await post(app, both, { type: 'tool.started', tool: 'mail' })).status).toBe(202);
    expect((await post(app, both, { type: 'tool.started', workerId: 'maya', tool: 'mail' })).status).toBe(202);
    expect((await post(app, both, { type: 'tool.started', workerId: 'sam', tool: 'mail' })).status).toBe(403);
  });
});

describe("a session belongs to the credential that started it", () => {
  let alexTool: string;
  const started = { type: 'task.started', workerId: 'alex', title: 'Deploy the site', sessionId: 'alex-session', runtime: { id: 'ci', name: 'CI' } };

  beforeAll(async () => {
    alexTool = (await createCredential(app, { id: 'alex-ci', name: 'Alex CI', workerIds: ['alex'] })).body.token;
    expect((await post(app, alexTool, started)).status).toBe(202);
  });

  // Maya's credential may move maya, but not through the session Alex's tool started.
  const hijacks: Array<[string, Record<string, unknown>]> = [
    ['completes it', { type: 'task.completed', workerId: 'maya', result: 'hijacked-1' }],
    ['fails it', { type: 'task.failed', workerId: 'maya', detail: 'hijacked-2' }],
    ['attaches an artifact', { type: 'artifact.created', workerId: 'maya', artifact: { title: 'hijacked-3.md' } }],
    ['reports a tool', { type: 'tool.started', workerId: 'maya', tool: 'hijacked-4' }],
    ['starts a task under the same session', { type: 'task.started', workerId: 'maya', title: 'hijacked-5' }],
    ['names it under a lane', { type: 'task.completed', lane: { workerId: 'maya' }, result: 'hijacked-6' }],
  ];

  test.each(hijacks)("another tool's credential that %s is refused with a sentence", async (_name, event) => {
    const answer = await post(app, maya, { ...event, sessionId: 'alex-session' });
    expect(answer.status).toBe(403);
    expect(answer.body.error).toBe("This session was started with another tool's credential; a tool may only report on the sessions it started.");
  });

  test('the refused events reached nobody, and the owner still reports on its session, also after a restart', async () => {
    expect((await post(app, alexTool, { type: 'task.completed', workerId: 'alex', sessionId: 'alex-session', result: 'owner-done' })).status).toBe(202);
    const delivered = await deliveredUpToSentinel();
    expect(JSON.stringify(delivered)).not.toContain('hijacked-');
    expect(delivered.filter((e) => e.sessionId === 'alex-session').map((e) => e.result ?? e.title)).toEqual(['Deploy the site', 'owner-done']);

    // The office keeps its session map while the companion is restarted under it.
    const restarted = await startTestApp({ db: app.db });
    try {
      expect((await post(restarted, maya, { type: 'task.completed', workerId: 'maya', sessionId: 'alex-session', result: 'hijacked-7' })).status).toBe(403);
      expect((await post(restarted, alexTool, { type: 'tool.started', workerId: 'alex', sessionId: 'alex-session', tool: 'deploy' })).status).toBe(202);
    } finally {
      await restarted.close();
    }
  });

  test("a new session is the first credential's; events without a session are not tied to one", async () => {
    expect((await post(app, maya, { type: 'task.started', workerId: 'maya', title: 'Leads', sessionId: 'maya-session' })).status).toBe(202);
    expect((await post(app, maya, { type: 'task.completed', workerId: 'maya', sessionId: 'maya-session' })).status).toBe(202);
    const both = (await createCredential(app, { id: 'both-workers', name: 'Both workers', workerIds: ['maya', 'alex'] })).body.token;
    expect((await post(app, both, { type: 'task.failed', workerId: 'maya', sessionId: 'maya-session' })).status).toBe(403);
    expect((await post(app, both, { type: 'tool.started', workerId: 'alex', sessionId: 'alex-session' })).status).toBe(403);
    expect((await post(app, both, { type: 'tool.started', workerId: 'maya', tool: 'free' })).status).toBe(202);
    expect((await post(app, both, { type: 'tool.started', workerId: 'maya', tool: 'free', sessionId: '' })).status).toBe(202);
    // However long a session id, what is kept of it is a digest.
    const long = `long-${'s'.repeat(200 * 1024)}`;
    expect((await post(app, maya, { type: 'task.started', workerId: 'maya', sessionId: long })).status).toBe(202);
    expect((await post(app, both, { type: 'task.completed', workerId: 'maya', sessionId: long })).status).toBe(403);
    expect(app.db.prepare('SELECT MAX(LENGTH(session_digest)) AS n FROM external_sessions').get()).toEqual({ n: 32 });
  });
});

test("a credential that names more sessions than it may hold loses its own oldest, never another credential's", () => {
  const owners = new SessionOwners({ db: app.db, perCredential: 3 });
  expect(owners.claim('kept-by-a', 'tool-a')).toBe(true);
  for (let i = 1; i <= 5; i++) expect(owners.claim(`flood-${i}`, 'tool-b')).toBe(true);
  expect(owners.claim('kept-by-a', 'tool-b')).toBe(false);
  expect(owners.claim('kept-by-a', 'tool-a')).toBe(true);
  // tool-b's two oldest were let go and are free again; its three newest are still its own.
  expect(['flood-1', 'flood-2', 'flood-3', 'flood-4', 'flood-5'].map((id) => owners.claim(id, 'tool-c'))).toEqual([true, true, false, false, false]);
});

describe('credentials', () => {
  test('the token is long, random and shown once; the database keeps only its digest', async () => {
    const created = await createCredential(app, { id: 'make-com', name: 'Make.com', workerIds: ['lena'] });
    expect(created.status).toBe(201);
    expect(created.body.connection).toEqual({ id: 'make-com', name: 'Make.com', workerIds: ['lena'] });
    const token: string = created.body.token;
    expect(Buffer.from(token.replace(/^tlx_/, ''), 'base64url').length).toBeGreaterThanOrEqual(32);
    expect(token).not.toBe(maya);

    const listed = await (await app.api(ROUTES.toolCredentials)).text();
    expect(listed).toContain('make-com');
    expect(listed).not.toContain(token);
    const rows = JSON.stringify(app.db.prepare('SELECT * FROM tool_credentials').all());
    expect(rows).not.toContain(token);
    const secret = token.replace(/^tlx_/, '');
    expect(lines.join('')).not.toContain(secret);
    expect(lines.join('')).not.toContain(maya.replace(/^tlx_/, ''));
  });

  test.each([
    ['a name of punctuation only gives an empty id', { id: '', name: '!!!', workerIds: ['maya'] }, 400],
    ['an id with capitals', { id: 'N8N', name: 'n8n', workerIds: ['maya'] }, 400],
    ['no worker', { id: 'lonely', name: 'Lonely', workerIds: [] }, 400],
    ['a worker id that is no id', { id: 'odd', name: 'Odd', workerIds: ['../maya'] }, 400],
    ['an id in use', { id: 'n8n', name: 'n8n again', workerIds: ['maya'] }, 409],
  ])('creating with %s is refused', async (_name, body, status) => {
    const before = app.credentials.list().length;
    const answer = await createCredential(app, body);
    expect(answer.status).toBe(status);
    expect(answer.body.error).toMatch(/[.]$/);
    expect(app.credentials.list()).toHaveLength(before);
  });

  test('revoking takes effect on the very next request, also on an open connection', async () => {
    const token = (await createCredential(app, { id: 'short-lived', name: 'Short lived', workerIds: ['maya'] })).body.token;
    const send = () =>
      fetch(`${app.eventsOrigin}/events`, {
        method: 'POST',
        headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify({ type: 'tool.started', workerId: 'maya', tool: 'before-revoke' }),
      });
    expect((await send()).status).toBe(202);
    const revoked = await app.api(ROUTES.toolCredentialRevoke, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ id: 'short-lived' }),
    });
    expect(revoked.status).toBe(200);
    const { connections } = (await revoked.json()) as { connections: { id: string }[] };
    expect(connections.map((c) => c.id)).not.toContain('short-lived');
    const after = await send();
    expect(after.status).toBe(401);

    const again = await app.api(ROUTES.toolCredentialRevoke, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ id: 'short-lived' }),
    });
    expect(again.status).toBe(404);
  });
});

test('a tool posting too fast gets 429 with a wait, and other tools are not held up', async () => {
  const limited = await startTestApp({ limits: { externalEventBurst: 3, externalEventsPerSecond: 0.5 } });
  try {
    const fast = (await createCredential(limited, { id: 'fast', name: 'Fast', workerIds: ['maya'] })).body.token;
    const calm = (await createCredential(limited, { id: 'calm', name: 'Calm', workerIds: ['maya'] })).body.token;
    const event = { type: 'tool.started', workerId: 'maya', tool: 'x' };
    const statuses = [];
    for (let i = 0; i < 5; i++) statuses.push((await post(limited, fast, event)).status);
    expect(statuses).toEqual([202, 202, 202, 429, 429]);
    const refused = await post(limited, fast, event);
    expect(refused.body.error).toMatch(/wait \d+ s/);
    expect(Number(refused.headers['retry-after'])).toBeGreaterThanOrEqual(1);
    expect((await post(limited, calm, event)).status).toBe(202);
    // A stranger's guesses never spend a tool's allowance, and are refused as strangers.
    expect((await post(limited, 'guess', event)).status).toBe(401);
  } finally {
    await limited.close();
  }
});
