import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { Writable } from 'node:stream';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { ROUTES, campaignOperationPath } from '@tellaro/protocol/paths';
import { loggerOptions } from '../src/logging.ts';
import { startTestApp, type TestApp } from './support.ts';
import { CampaignDelivery } from '../src/campaigns/delivery.ts';
import { ConnectorStore } from '../src/connectors/store.ts';

/**
 * Sending results through a saved webhook, against a real local HTTP
 * receiver. Everything the companion logs and answers is kept, so the last
 * test can show that no credential ever appeared in either.
 */
interface Received {
  method: string;
  url: string;
  headers: http.IncomingHttpHeaders;
  body: string;
}
/** `flood`: the answer never ends (up to 256 MB); how much of it left the receiver is kept in `flooded`. */
type Answer = { status: number; body?: unknown; hang?: boolean; flood?: boolean; headers?: Record<string, string> };

const BEARER = 'bearer-secret-4f1c9a77';
const API_KEY = 'api-key-secret-0b93d2';
const BOT_TOKEN = '123456:telegram-secret-AAHx9';

let app: TestApp;
const logLines: string[] = [];
const answers: string[] = [];
let receiver: http.Server;
let receiverOrigin = '';
const received: Received[] = [];
let script: Answer[] = [];
let flooded: Promise<number> = Promise.resolve(0);

beforeAll(async () => {
  const sink = new Writable({
    write(chunk, _encoding, done) {
      logLines.push(String(chunk));
      done();
    },
  });
  app = await startTestApp({
    logger: { ...(loggerOptions('debug') as object), stream: sink },
    webhookTiming: { timeoutMs: 400, retryDelaysMs: [20, 40] },
  });
  receiver = http.createServer((request, response) => {
    let body = '';
    request.setEncoding('utf8').on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      received.push({ method: request.method!, url: request.url!, headers: request.headers, body });
      const answer = script.shift() ?? { status: 200, body: { ok: true } };
      if (answer.hang) return;
      if (answer.flood) {
        flooded = flood(response, answer.status);
        return;
      }
      response.writeHead(answer.status, { 'content-type': 'application/json', ...answer.headers });
      response.end(answer.body === undefined ? '' : JSON.stringify(answer.body));
    });
  });
  await new Promise<void>((resolve) => receiver.listen(0, '127.0.0.1', resolve));
  receiverOrigin = `http://127.0.0.1:${(receiver.address() as AddressInfo).port}`;
});
afterAll(async () => {
  receiver?.closeAllConnections();
  await new Promise((resolve) => receiver?.close(resolve));
  await app?.close();
});
beforeEach(() => {
  received.length = 0;
  script = [];
});

/** Writes an endless JSON-looking answer as fast as the client takes it; resolves with the bytes written when the client lets go. */
function flood(response: http.ServerResponse, status: number): Promise<number> {
  return new Promise((resolve) => {
    const chunk = Buffer.alloc(64 * 1024, 'x');
    let written = 0;
    response.writeHead(status, { 'content-type': 'application/json' });
    response.write('{"ok":true,"result":"');
    const more = () => {
      while (written < 256 * 1024 * 1024 && !response.destroyed) {
        written += chunk.length;
        if (!response.write(chunk)) return void response.once('drain', more);
      }
      response.end();
    };
    response.once('close', () => resolve(written));
    more();
  });
}

async function post(pathname: string, body: unknown) {
  const answer = await app.api(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  const text = await answer.text();
  answers.push(text);
  return { status: answer.status, body: JSON.parse(text) };
}

const deliver = (operationId: string, dryRun: boolean) => post(campaignOperationPath(operationId, 'deliver'), { dryRun });

function saveConnector(overrides: Record<string, unknown> = {}) {
  return post(ROUTES.webhookConnectors, {
    id: 'Generic Webhook',
    type: 'webhook',
    name: 'Generic Webhook',
    url: `${receiverOrigin}/hooks/campaign`,
    method: 'POST',
    headers: [{ name: 'Authorization', value: `Bearer ${BEARER}` }],
    payloadTemplate: '{"content":"{{task_content}}","source":"office"}',
    ...overrides,
  });
}

/** A one-operation campaign whose result is waiting for approval, or already approved. */
function operationWith(result: string, options: { approved: boolean; allowExternalDelivery: boolean }): string {
  for (const campaign of app.campaigns.state().campaigns) if (campaign.status === 'active') app.campaigns.cancel(campaign.id);
  const campaign = app.campaigns.create(
    { campaignType: 'document', title: 'Newsletter', objective: 'Tell people.', workspacePath: app.workspace, mode: 'approval', allowExternalDelivery: options.allowExternalDelivery },
    [{ workerId: 'sam', title: 'Write the newsletter', type: 'draft', stage: 0 }],
  );
  const operation = app.campaigns.operationsOf(campaign.id)[0];
  app.campaigns.start(operation.id, `run-${operation.id}`);
  app.campaigns.finish(operation.id, { result, status: 'awaiting_approval' });
  if (options.approved) app.campaigns.approve(operation.id);
  return operation.id;
}

const deliveries = (operationId: string) =>
  app.db.prepare('SELECT dry_run, status, http_status, attempt, error FROM deliveries WHERE operation_id = ? ORDER BY created_at, rowid').all(operationId) as Array<{
    dry_run: number;
    status: string;
    http_status: number | null;
    attempt: number;
    error: string | null;
  }>;

const TRICKY = 'He said "ship it" }\n\t{{task_content}} \\ done ✓';

describe('what is refused before anything is sent', () => {
  test('without a connector, a test and a send say so', async () => {
    const operationId = operationWith('Hello.', { approved: true, allowExternalDelivery: true });
    for (const dryRun of [true, false]) {
      const answer = await deliver(operationId, dryRun);
      expect(answer.status).toBe(409);
      expect(answer.body.error).toMatch(/No webhook is connected/);
    }
  });

  test.each([
    ['a result still waiting for approval', { approved: false, allowExternalDelivery: true }, /not approved/],
    ['a result waiting for approval in a campaign without live delivery', { approved: false, allowExternalDelivery: false }, /not approved/],
  ])('a send of %s is 403 and reaches nothing', async (_name, options, words) => {
    expect((await saveConnector()).status).toBe(200);
    const operationId = operationWith('Hello.', options);
    const answer = await deliver(operationId, false);
    expect(answer.status).toBe(403);
    expect(answer.body.error).toMatch(words);
    expect(received).toEqual([]);
    expect(deliveries(operationId)).toEqual([]);
  });

  test.each([
    ['the text "false"', 'false'],
    ['the number 0', 0],
    ['an empty text', ''],
    ['null', null],
    ['[false]', [false]],
  ])('dryRun = %s is a 400, not a live send', async (_name, dryRun) => {
    expect((await saveConnector()).status).toBe(200);
    const operationId = operationWith('Hello.', { approved: true, allowExternalDelivery: true });
    const answer = await post(campaignOperationPath(operationId, 'deliver'), { dryRun });
    expect(answer.status).toBe(400);
    expect(answer.body.error).toMatch(/dryRun must be boolean/);
    expect(received).toEqual([]);
    expect(deliveries(operationId)).toEqual([]);
  });

  test('an unknown operation is 404; a body without dryRun is 400', async () => {
    expect((await deliver('no-such-operation', true)).status).toBe(404);
    expect((await post(campaignOperationPath('no-such-operation', 'deliver'), {})).status).toBe(400);
  });

  test('the safe test renders the real result and contacts nothing, even for an unapproved result', async () => {
    await saveConnector();
    const operationId = operationWith(TRICKY, { approved: false, allowExternalDelivery: false });
    expect(await deliver(operationId, true)).toEqual({
      status: 200,
      body: { ok: true, dryRun: true, method: 'POST', urlHost: new URL(receiverOrigin).host },
    });
    expect(received).toEqual([]);
    expect(deliveries(operationId)).toEqual([{ dry_run: 1, status: 'checked', http_status: null, attempt: 1, error: null }]);
  });
});

describe('sending', () => {
  test('an approved result goes out once, as valid JSON carrying the exact text, with its header', async () => {
    await saveConnector();
    const operationId = operationWith(TRICKY, { approved: true, allowExternalDelivery: true });
    expect(await deliver(operationId, false)).toEqual({
      status: 200,
      body: { ok: true, dryRun: false, method: 'POST', urlHost: new URL(receiverOrigin).host, status: 200, attempts: 1 },
    });
    expect(received).toHaveLength(1);
    const [request] = received;
    expect(request).toMatchObject({ method: 'POST', url: '/hooks/campaign' });
    expect(request.headers.authorization).toBe(`Bearer ${BEARER}`);
    expect(request.headers['content-type']).toBe('application/json');
    expect(JSON.parse(request.body)).toEqual({ content: TRICKY, source: 'office' });
    expect(deliveries(operationId)).toEqual([{ dry_run: 0, status: 'sent', http_status: 200, attempt: 1, error: null }]);
  });

  test('the live-delivery switch governs automatic delivery only: a confirmed Send of an approved result goes out without it', async () => {
    await saveConnector();
    const operationId = operationWith('Manual send.', { approved: true, allowExternalDelivery: false });
    const delivery = new CampaignDelivery({
      db: app.db,
      store: app.campaigns,
      connectors: new ConnectorStore({ db: app.db, dataDir: app.dataDir }),
      log: app.app.log,
      timing: { timeoutMs: 400, retryDelaysMs: [20, 40] },
    });
    await delivery.deliverApproved(operationId);
    expect(received).toEqual([]);
    expect(deliveries(operationId)).toEqual([]);

    const answer = await deliver(operationId, false);
    expect(answer).toMatchObject({ status: 200, body: { ok: true, dryRun: false, status: 200, attempts: 1 } });
    expect(received.map((request) => JSON.parse(request.body).content)).toEqual(['Manual send.']);
  });

  test.each(['PUT', 'PATCH'])('a %s connector sends with that method and an API header', async (method) => {
    await saveConnector({ method, headers: [{ name: 'x-api-key', value: API_KEY }] });
    const operationId = operationWith('Hi.', { approved: true, allowExternalDelivery: true });
    expect((await deliver(operationId, false)).status).toBe(200);
    expect(received.map((r) => [r.method, r.headers['x-api-key'], r.headers.authorization])).toEqual([[method, API_KEY, undefined]]);
  });

  test('5xx answers are retried twice; each attempt is recorded', async () => {
    await saveConnector();
    const operationId = operationWith('Retry me.', { approved: true, allowExternalDelivery: true });
    script = [{ status: 503 }, { status: 502 }, { status: 201 }];
    expect((await deliver(operationId, false)).body).toMatchObject({ ok: true, status: 201, attempts: 3 });
    expect(received).toHaveLength(3);
    expect(deliveries(operationId).map((d) => [d.status, d.http_status, d.attempt])).toEqual([
      ['failed', 503, 1],
      ['failed', 502, 2],
      ['sent', 201, 3],
    ]);
  });

  test.each([
    ['a server error every time', [{ status: 500 }, { status: 500 }, { status: 500 }], 3, /answered 500 Internal Server Error \(tried 3 times\)\. Nothing was delivered\.$/],
    ['a refusal, which is not retried', [{ status: 401, body: { error: 'no' } }], 1, /refused the message with 401 Unauthorized\. Nothing was delivered\.$/],
    ['a redirect, which is not followed', [{ status: 302, headers: { location: '/elsewhere' } }], 1, /redirect \(302 Found\)/],
    ['no answer in time', [{ status: 0, hang: true }, { status: 0, hang: true }, { status: 0, hang: true }], 3, /did not answer within 400 ms \(tried 3 times\)/],
  ])('%s ends in a 502 that says what the endpoint did', async (_name, answersInOrder, attempts, words) => {
    await saveConnector();
    const operationId = operationWith('Fail me.', { approved: true, allowExternalDelivery: true });
    script = answersInOrder as Answer[];
    const answer = await deliver(operationId, false);
    expect(answer.status).toBe(502);
    expect(answer.body.error).toMatch(new RegExp(`^The webhook at ${new URL(receiverOrigin).host.replace(/\./g, '\\.')} `));
    expect(answer.body.error).toMatch(words);
    expect(received).toHaveLength(attempts);
    expect(deliveries(operationId).map((d) => d.attempt)).toEqual(Array.from({ length: attempts }, (_, i) => i + 1));
    expect(deliveries(operationId).every((d) => d.status === 'failed' && d.error)).toBe(true);
  });

  test('an automatic delivery that fails is noted on the operation, which stays completed with its result', async () => {
    await saveConnector();
    const operationId = operationWith('Auto result.', { approved: true, allowExternalDelivery: true });
    script = [{ status: 500 }, { status: 500 }, { status: 500 }];
    const delivery = new CampaignDelivery({
      db: app.db,
      store: app.campaigns,
      connectors: new ConnectorStore({ db: app.db, dataDir: app.dataDir }),
      log: app.app.log,
      timing: { timeoutMs: 400, retryDelaysMs: [20, 40] },
    });
    await delivery.deliverApproved(operationId);
    expect(received).toHaveLength(3);
    expect(app.campaigns.operation(operationId)).toMatchObject({
      status: 'completed',
      result: 'Auto result.',
      error: expect.stringMatching(/^Automatic delivery failed: The webhook at .* answered 500 .*Nothing was delivered\.$/),
    });
  });

  test('an endpoint nobody listens on is retried and reported as refusing the connection', async () => {
    const closed = http.createServer();
    await new Promise<void>((resolve) => closed.listen(0, '127.0.0.1', resolve));
    const port = (closed.address() as AddressInfo).port;
    await new Promise((resolve) => closed.close(resolve));
    await saveConnector({ url: `http://127.0.0.1:${port}/hook` });
    const operationId = operationWith('Nobody home.', { approved: true, allowExternalDelivery: true });
    const answer = await deliver(operationId, false);
    expect(answer).toEqual({ status: 502, body: { error: `The webhook at 127.0.0.1:${port} refused the connection (tried 3 times). Nothing was delivered.` } });
    expect(deliveries(operationId)).toHaveLength(3);
  });
});

test.each([
  ['a generic webhook', {}, 200],
  ['the Telegram preset', { id: 'telegram', type: 'telegram', name: 'Telegram', url: `/bot${BOT_TOKEN}/sendMessage?chat_id=1`, headers: [] }, 502],
])('an endless answer to %s is read no further than its first 64 KB', async (_name, connector, status) => {
  const overrides = 'url' in connector ? { ...connector, url: `${receiverOrigin}${connector.url}` } : connector;
  expect((await saveConnector(overrides)).status).toBe(200);
  const operationId = operationWith('Flood me.', { approved: true, allowExternalDelivery: true });
  script = [{ status: 200, flood: true }];
  const answer = await deliver(operationId, false);
  expect(answer.status).toBe(status);
  if (status === 502) expect(answer.body.error).toMatch(/refused the message with 200 OK: the answer was longer than 64 KB, far more than the Bot API sends\. Nothing was delivered\.$/);
  expect(received).toHaveLength(1);
  // What the kernel's socket buffers hold on top of the 64 KB read, nothing like the whole answer.
  expect(await flooded).toBeLessThan(16 * 1024 * 1024);
});

describe('the Telegram preset speaks the Bot API', () => {
  const telegram = (url: string) => saveConnector({ id: 'telegram', type: 'telegram', name: 'Telegram', url, headers: [], payloadTemplate: '{"message":"{{task_content}}"}' });

  test('sendMessage gets chat_id and text; a bare bot address gets the method', async () => {
    for (const [address, path] of [
      [`/bot${BOT_TOKEN}/sendMessage?chat_id=-10042`, `/bot${BOT_TOKEN}/sendMessage?chat_id=-10042`],
      [`/bot${BOT_TOKEN}?chat_id=-10042`, `/bot${BOT_TOKEN}/sendMessage?chat_id=-10042`],
    ]) {
      received.length = 0;
      await telegram(`${receiverOrigin}${address}`);
      const operationId = operationWith(TRICKY, { approved: true, allowExternalDelivery: true });
      script = [{ status: 200, body: { ok: true, result: { message_id: 7 } } }];
      expect((await deliver(operationId, false)).body).toMatchObject({ ok: true, status: 200, attempts: 1 });
      expect(received.map((r) => [r.method, r.url])).toEqual([['POST', path]]);
      expect(JSON.parse(received[0].body)).toEqual({ chat_id: '-10042', text: TRICKY });
    }
  });

  test("the Bot API's refusal is reported in its words, with the token cut out", async () => {
    await telegram(`${receiverOrigin}/bot${BOT_TOKEN}/sendMessage?chat_id=1`);
    const operationId = operationWith('Hello.', { approved: true, allowExternalDelivery: true });
    script = [{ status: 400, body: { ok: false, error_code: 400, description: 'Bad Request: chat not found' } }];
    const refused = await deliver(operationId, false);
    expect(refused).toEqual({
      status: 502,
      body: { error: `The webhook at ${new URL(receiverOrigin).host} refused the message with 400 Bad Request: Bad Request: chat not found. Nothing was delivered.` },
    });
    script = [{ status: 401, body: { ok: false, description: `Unauthorized: bot ${BOT_TOKEN} is unknown` } }];
    const echoed = await deliver(operationId, false);
    expect(echoed.body.error).toContain('Unauthorized: bot [redacted] is unknown');
    // An answer of 200 that the Bot API marks as failed is no delivery either.
    script = [{ status: 200, body: { ok: false, description: 'Forbidden: bot was blocked by the user' } }];
    expect((await deliver(operationId, false)).body.error).toMatch(/Forbidden: bot was blocked by the user/);
  });
});

test('no credential appears in any log line or any answer', async () => {
  const state = await app.api(ROUTES.campaignState);
  answers.push(await state.text());
  const logged = logLines.join('');
  expect(logged).toContain('webhook delivery attempt');
  const everything = `${logged}\n${answers.join('\n')}`;
  for (const secret of [BEARER, API_KEY, BOT_TOKEN, 'telegram-secret']) expect(everything).not.toContain(secret);
});
