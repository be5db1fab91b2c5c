import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { rawRequest, startTestApp, streamUntilSentinel, writeScript, type TestApp } from './support.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';

let app: TestApp;
let codexMarker: string;
let campaignId: string;

beforeAll(async () => {
  const root = makeTestRoot('codex-stand-in');
  codexMarker = path.join(root, 'codex-was-started');
  // If anything starts "Codex" the marker appears; refused requests must never get that far.
  const codex = writeScript(path.join(root, 'codex'), `touch "${codexMarker}"; exit 3`);
  app = await startTestApp({ codexEntrypoint: codex });
  const campaign = app.campaigns.create(
    { campaignType: 'document', title: 'Target', objective: 'Be run by nobody else.', workspacePath: app.workspace, mode: 'auto', allowExternalDelivery: true },
    [{ workerId: 'maya', title: 'Research', type: 'research', stage: 0 }],
  );
  campaignId = campaign.id;
});
afterAll(async () => {
  await app?.close();
  fs.rmSync(path.dirname(codexMarker), { recursive: true, force: true });
});

const json = (body: unknown) => ({ 'content-type': 'application/json', body: JSON.stringify(body) });
const host = () => `127.0.0.1:${app.port()}`;
const executionCount = () => (app.db.prepare('SELECT COUNT(*) AS n FROM executions').get() as any).n as number;

async function send(method: string, pathname: string, init: { headers?: Record<string, string>; body?: unknown; rawBody?: string } = {}) {
  const headers: Record<string, string> = { host: host(), authorization: `Bearer ${app.token}`, ...(init.headers ?? {}) };
  let body: string | undefined = init.rawBody;
  if (init.body !== undefined) {
    body = JSON.stringify(init.body);
    headers['content-type'] ??= 'application/json';
  }
  return rawRequest(app.origin, method, pathname, { headers, body });
}

describe('errors are {error} sentences with the right status', () => {
  const sentence = expect.stringMatching(/^[A-Z].*[.!?]$/);
  test.each([
    ['unknown API path', 'GET', '/local-api/nothing-here', undefined, undefined, 404],
    ['unknown API path by POST', 'POST', '/local-api/campaigns/ferrowind', undefined, undefined, 404],
    ['malformed JSON', 'POST', '/local-api/office-events', undefined, '{"type": ', 400],
    ['body that is not an object', 'POST', '/local-api/office-events', undefined, '[1,2]', 400],
    ['office event without type', 'POST', '/local-api/office-events', { detail: 'x' }, undefined, 400],
    ['execution without title', 'POST', '/local-api/executions', { description: 'no title' }, undefined, 400],
    ['execution with a bad context list', 'POST', '/local-api/executions', { title: 't', contextItems: 'file.txt' }, undefined, 400],
    ['execution of a task type the office does not have', 'POST', '/local-api/executions', { title: 't', taskType: 'gardening' }, undefined, 400],
    ['approval with an unknown decision', 'POST', '/local-api/executions/x/approval', { approvalId: 'a', decision: 'maybe' }, undefined, 400],
    ['approval for an unknown execution', 'POST', '/local-api/executions/nope/approval', { approvalId: 'a', decision: 'approve' }, undefined, 404],
    ['result for an unknown capture', 'POST', '/local-api/captures/nope/result', { dataUrl: 'data:image/png;base64,AAAA' }, undefined, 404],
    ['failure for an unknown capture', 'POST', '/local-api/captures/nope/fail', { error: 'x' }, undefined, 404],
    ['open-workspace without a folder', 'POST', '/local-api/open-workspace', {}, undefined, 400],
    ['office plan without actions', 'POST', '/local-api/office/commands', { source: 'x', commands: [] }, undefined, 400],
    ['office plan with an unknown action', 'POST', '/local-api/office/commands', { source: 'x', commands: [{ action: 'office.delete' }] }, undefined, 400],
    ['office undo with nothing to undo', 'POST', '/local-api/office/commands/undo', {}, undefined, 409],
    ['runtime report without a status', 'POST', '/local-api/office/runtimes', { id: 'r', name: 'Codex' }, undefined, 400],
  ])('%s', async (_name, method, pathname, body, rawBody, status) => {
    const response = await send(method, pathname, {
      body,
      rawBody,
      headers: rawBody !== undefined ? { 'content-type': 'application/json' } : undefined,
    });
    expect(response.status).toBe(status);
    expect(response.body).toEqual({ error: sentence });
  });

  test('a workspace folder that does not exist is named in the 400', async () => {
    const missing = path.join(app.root, 'no such folder');
    const response = await send('POST', '/local-api/executions', { body: { title: 'Fix it', workspacePath: missing } });
    expect(response.status).toBe(400);
    expect(response.body.error).toContain(missing);
    expect(fs.existsSync(codexMarker)).toBe(false);
  });

  test('bodies over the route limit get 413, non-JSON media types 415', async () => {
    const big = await send('POST', '/local-api/office-events', { body: { type: 'x', padding: 'y'.repeat(300 * 1024) } });
    expect(big.status).toBe(413);
    expect(big.body.error).toMatch(/too large/);
    const form = await send('POST', '/local-api/office-events', {
      rawBody: 'type=x',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
    });
    expect(form.status).toBe(415);
    expect(form.body.error).toMatch(/JSON/);
  });
});

describe('Host and Origin checks come before any side effect', () => {
  const foreign: Array<[string, Record<string, string>]> = [
    ['a foreign Origin', { origin: 'https://evil.example' }],
    ['an Origin of "null"', { origin: 'null' }],
    ['the shell scheme with another host', { origin: 'tellaro://evil.localhost' }],
    ['our port on another scheme', { origin: 'https://127.0.0.1:PORT' }],
    ['a rebinding Host', { host: 'evil.example:PORT' }],
    ['localhost on another port', { host: 'localhost:1' }],
  ];

  test.each(foreign)('%s is refused with 403 and nothing happens', async (_name, headers) => {
    const resolved = Object.fromEntries(Object.entries(headers).map(([k, v]) => [k, v.replace('PORT', String(app.port()))]));
    const listener = await app.api('/local-api/office-events');
    const before = executionCount();
    const captureBefore = app.captures.pending().length;

    const attempts = [
      ['POST', '/local-api/executions', { title: 'Delete everything', capability: 'repo.modify' }],
      ['POST', '/local-api/office-events', { type: 'task.started', title: 'spoofed' }],
      ['POST', '/local-api/captures', { kind: 'screenshot' }],
      ['POST', '/local-api/open-workspace', { workspacePath: app.workspace }],
      ['GET', '/local-api/captures/pending', undefined],
      ['POST', `/local-api/campaigns/${campaignId}/tick`, {}],
      ['POST', `/local-api/campaigns/${campaignId}/cancel`, {}],
    ] as const;
    for (const [method, pathname, body] of attempts) {
      const response = await send(method, pathname, { headers: resolved, body });
      expect(response.status).toBe(403);
      expect(response.body.error).toMatch(/not (allowed|served)\.$/);
      expect(response.headers['access-control-allow-origin']).toBeUndefined();
    }

    expect(executionCount()).toBe(before);
    expect(app.campaigns.campaign(campaignId)!.status).toBe('active');
    expect(app.campaigns.operationsOf(campaignId).map((o) => o.status)).toEqual(['ready']);
    expect(app.captures.pending().length).toBe(captureBefore);
    expect(fs.existsSync(codexMarker)).toBe(false);
    // Everything the listener got up to a later event: the spoofed one is not among it.
    const delivered = await streamUntilSentinel(app, listener);
    expect(delivered).toContain('sentinel-');
    expect(delivered).not.toContain('spoofed');
  });

  test.each([
    ['the shell page', 'tellaro://tellaro.localhost'],
    ['the companion itself by address', 'http://127.0.0.1:PORT'],
    ['the companion itself by name', 'http://localhost:PORT'],
  ])('%s may call, and preflights are answered', async (_name, originTemplate) => {
    const origin = originTemplate.replace('PORT', String(app.port()));
    const preflight = await send('OPTIONS', '/local-api/executions', {
      headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': 'content-type' },
    });
    // A poll asking for "unchanged" sends If-None-Match and must read the answer's ETag.
    expect(String(preflight.headers['access-control-allow-headers'])).toContain('if-none-match');
    expect(String(preflight.headers['access-control-expose-headers'])).toContain('etag');
    expect(preflight.status).toBe(204);
    expect(preflight.headers['access-control-allow-origin']).toBe(origin);
    expect(String(preflight.headers['access-control-allow-methods'])).toContain('POST');
    expect(String(preflight.headers['access-control-allow-headers'])).toContain('content-type');

    const posted = await send('POST', '/local-api/office-events', { headers: { origin }, body: { type: 'tool.started' } });
    expect(posted.status).toBe(202);
    expect(posted.headers['access-control-allow-origin']).toBe(origin);
    expect(posted.headers.vary).toContain('Origin');
  });

  test('a preflight from a foreign origin is refused', async () => {
    const response = await send('OPTIONS', '/local-api/executions', {
      headers: { origin: 'https://evil.example', 'access-control-request-method': 'POST' },
    });
    expect(response.status).toBe(403);
    expect(response.headers['access-control-allow-origin']).toBeUndefined();
  });
});

describe('the office view is served for the browser mode', () => {
  const page = '<title>office</title>';
  test.each([
    ['/', '*/*', 200, 'text/html', page],
    ['/?mode=browser', '*/*', 200, 'text/html', page],
    ['/assets/main.js', '*/*', 200, 'javascript', 'console.log'],
    ['/models/desk.glb', '*/*', 200, 'model/gltf-binary', 'glTF'],
    // Navigations fall back to the page: paths without an extension, and whatever a browser loads as a page.
    ['/workers/alex', '*/*', 200, 'text/html', page],
    ['/assets', '*/*', 200, 'text/html', page],
    ['/reports/q3.pdf', 'text/html,application/xhtml+xml,*/*;q=0.8', 200, 'text/html', page],
    // A missing script, style or model is a 404, never the page in its place.
    ['/assets/missing.js', '*/*', 404, 'application/json', 'error'],
    ['/assets/missing.css', 'text/css,*/*;q=0.1', 404, 'application/json', 'error'],
    ['/local-api/nothing', 'text/html', 404, 'application/json', 'error'],
    ['/..%2f..%2fdata%2fcompanion.db', '*/*', 404, 'application/json', 'error'],
    // Traversal stays inside the office folder: the fallback page, never the system file.
    ['/%2e%2e/%2e%2e/etc/passwd', '*/*', 200, 'text/html', page],
  ])('GET %s (Accept %s)', async (pathname, accept, status, type, fragment) => {
    const response = await send('GET', pathname, { headers: { accept } });
    expect(response.status).toBe(status);
    expect(String(response.headers['content-type'])).toContain(type);
    expect(response.text).toContain(fragment);
  });

  test.each(['/assets/main.js', '/', '/workers/alex'])('%s carries an ETag and answers a revalidation with 304', async (pathname) => {
    const first = await send('GET', pathname);
    expect(first.status).toBe(200);
    expect(first.headers['cache-control']).toBe('no-cache');
    const etag = String(first.headers.etag);
    expect(etag).toMatch(/^(W\/)?"/);

    const again = await send('GET', pathname, { headers: { 'if-none-match': etag } });
    expect(again.status).toBe(304);
    expect(again.text).toBe('');

    // A rebuilt file is a new version: the old tag no longer matches.
    const file = path.join(app.officeDir, pathname === '/assets/main.js' ? 'assets/main.js' : 'index.html');
    const original = fs.readFileSync(file);
    fs.writeFileSync(file, Buffer.concat([original, Buffer.from('\n<!-- rebuilt -->')]));
    try {
      const changed = await send('GET', pathname, { headers: { 'if-none-match': etag } });
      expect(changed.status).toBe(200);
      expect(changed.headers.etag).not.toBe(etag);
    } finally {
      fs.writeFileSync(file, original);
    }
  });

  test('HEAD answers with the headers of the file and no body', async () => {
    const response = await send('HEAD', '/assets/main.js');
    expect(response.status).toBe(200);
    expect(String(response.headers['content-type'])).toContain('javascript');
    expect(Number(response.headers['content-length'])).toBe(fs.statSync(path.join(app.officeDir, 'assets/main.js')).size);
    expect(response.text).toBe('');
  });
});

test('the shell quit request, byte for byte as the shell sends it, always succeeds', async () => {
  const net = await import('node:net');
  const shellRequest =
    `POST /local-api/tunnel/stop HTTP/1.1\r\nHost: 127.0.0.1:${app.port()}\r\nAuthorization: Bearer ${app.token}\r\n` +
    'Content-Length: 0\r\nConnection: close\r\n\r\n';
  for (let i = 0; i < 2; i++) {
    const answer = await new Promise<string>((resolve, reject) => {
      let text = '';
      const socket = net.connect({ host: '127.0.0.1', port: app.port() }, () => socket.write(shellRequest));
      socket.setEncoding('utf8').on('data', (chunk) => (text += chunk));
      socket.on('end', () => resolve(text)).on('error', reject);
    });
    expect(answer).toMatch(/^HTTP\/1\.1 200 /);
    expect(answer).toContain('"ok":true');
  }
});
