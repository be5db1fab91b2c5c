import { execFile, execFileSync } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { Writable } from 'node:stream';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import { COMPANION_PROOF_LABEL } from '@tellaro/protocol/status';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import { loggerOptions } from '../src/logging.ts';
import { startTestApp, streamUntilSentinel, writeScript, type TestApp } from './support.ts';

/**
 * Every /local-api route refuses a request without the app's secret, before
 * anything happens: no Codex started, no row written, no event delivered, no
 * desktop program opened.
 */
let app: TestApp;
let root: string;
const markers = { codex: '', picker: '', opener: '' };

beforeAll(async () => {
  root = makeTestRoot('secret');
  markers.codex = path.join(root, 'codex-was-started');
  markers.picker = path.join(root, 'picker-was-opened');
  markers.opener = path.join(root, 'folder-was-opened');
  const bin = path.join(root, 'bin');
  const codex = writeScript(path.join(bin, 'codex'), `touch "${markers.codex}"; exit 3`);
  writeScript(path.join(bin, 'zenity'), `touch "${markers.picker}"; echo "${root}"`);
  writeScript(path.join(bin, 'xdg-open'), `touch "${markers.opener}"`);
  app = await startTestApp({
    codexEntrypoint: codex,
    pickers: { zenity: path.join(bin, 'zenity'), xdgOpen: path.join(bin, 'xdg-open'), env: { PATH: '/usr/bin:/bin', DISPLAY: ':99' } },
  });
});
afterAll(async () => {
  await app?.close();
  fs.rmSync(root, { recursive: true, force: true });
});

interface Probe {
  method: string;
  path: string;
  headers?: Record<string, string>;
  body?: unknown;
}

/** Sends one request and resolves with its status as soon as the headers arrive (streams included). */
function probe({ method, path: pathname, headers = {}, body }: Probe): Promise<{ status: number; body: any }> {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const request = http.request(
      {
        host: '127.0.0.1',
        port: app.port(),
        path: pathname,
        method,
        headers: { ...(payload === undefined ? {} : { 'content-type': 'application/json' }), ...headers },
      },
      (response) => {
        const status = response.statusCode ?? 0;
        const type = String(response.headers['content-type'] ?? '');
        if (!type.startsWith('application/json')) {
          // A stream (events, executions) or an empty answer: the status is all we need.
          request.destroy();
          resolve({ status, body: null });
          return;
        }
        let text = '';
        response.setEncoding('utf8').on('data', (chunk) => (text += chunk));
        response.on('end', () => resolve({ status, body: text ? JSON.parse(text) : null }));
      },
    );
    request.on('error', reject);
    request.end(payload);
  });
}

const missingFolder = () => path.join(root, 'no such folder');
const webhookBody = () => ({
  id: 'telegram',
  type: 'telegram',
  name: 'Telegram',
  url: 'https://hooks.example.test/send',
  method: 'POST',
  headers: [],
  payloadTemplate: '{"message":"{{task_content}}"}',
});
const campaignBody = (workspacePath: string) => ({
  campaignType: 'software',
  title: 'Take over',
  objective: 'Run something.',
  workspacePath,
  mode: 'auto',
  allowExternalDelivery: true,
});

/** Each route with a request that would have an effect, and the status it gets with the secret. */
const routes: Array<{ name: string; request: () => Probe; accepted: number; acceptedRequest?: () => Probe }> = [
  {
    name: 'start an execution',
    request: () => ({ method: 'POST', path: ROUTES.executions, body: { title: 'Delete everything', capability: 'repo.modify' } }),
    // With the secret: a request refused for its folder, so the stand-in Codex stays unstarted.
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.executions, body: { title: 'x', workspacePath: missingFolder() } }),
    accepted: 400,
  },
  {
    name: 'answer an approval',
    request: () => ({ method: 'POST', path: '/local-api/executions/e-1/approval', body: { approvalId: 'a-1', decision: 'approve' } }),
    accepted: 404,
  },
  { name: 'listen to office events', request: () => ({ method: 'GET', path: ROUTES.officeEvents }), accepted: 200 },
  {
    name: 'publish an office event',
    request: () => ({ method: 'POST', path: ROUTES.officeEvents, body: { type: 'task.started', title: 'spoofed' } }),
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.officeEvents, body: { type: 'tool.started', tool: 'harmless' } }),
    accepted: 202,
  },
  { name: 'request a capture', request: () => ({ method: 'POST', path: ROUTES.captures, body: { kind: 'screenshot' } }), accepted: 201 },
  { name: 'list pending captures', request: () => ({ method: 'GET', path: ROUTES.capturesPending }), accepted: 200 },
  { name: 'read a capture', request: () => ({ method: 'GET', path: '/local-api/captures/c-1?waitMs=10' }), accepted: 404 },
  {
    name: 'post a capture result',
    request: () => ({ method: 'POST', path: '/local-api/captures/c-1/result', body: { dataUrl: 'data:image/png;base64,AAAA' } }),
    accepted: 404,
  },
  { name: 'fail a capture', request: () => ({ method: 'POST', path: '/local-api/captures/c-1/fail', body: { error: 'x' } }), accepted: 404 },
  { name: 'open the file picker', request: () => ({ method: 'POST', path: ROUTES.pickFile }), accepted: 200 },
  { name: 'open the folder picker', request: () => ({ method: 'POST', path: ROUTES.pickWorkspace }), accepted: 200 },
  {
    name: 'open a folder in the file manager',
    request: () => ({ method: 'POST', path: ROUTES.openWorkspace, body: { workspacePath: root } }),
    accepted: 200,
  },
  // The shell's liveness probe sends no secret: any HTTP answer, a 401 too, tells it the companion serves.
  { name: 'answer the liveness probe', request: () => ({ method: 'GET', path: ROUTES.health }), accepted: 200 },
  { name: 'read the campaign state', request: () => ({ method: 'GET', path: ROUTES.campaignState }), accepted: 200 },
  { name: 'read the milestone timeline', request: () => ({ method: 'GET', path: ROUTES.campaignMilestones }), accepted: 200 },
  {
    name: 'create a campaign',
    request: () => ({ method: 'POST', path: ROUTES.campaigns, body: campaignBody(root) }),
    // With the secret: a request refused for its folder, so no campaign is stored.
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.campaigns, body: campaignBody(missingFolder()) }),
    accepted: 400,
  },
  {
    name: 'test a webhook connector',
    request: () => ({ method: 'POST', path: ROUTES.webhookConnectorTest, body: webhookBody() }),
    accepted: 200,
  },
  {
    name: 'save a webhook connector',
    request: () => ({ method: 'POST', path: ROUTES.webhookConnectors, body: webhookBody() }),
    // With the secret: a URL the companion refuses, so nothing is stored.
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.webhookConnectors, body: { ...webhookBody(), url: 'file:///etc/passwd' } }),
    accepted: 400,
  },
  { name: 'read a campaign result in full', request: () => ({ method: 'GET', path: '/local-api/campaigns/operations/c-1/result' }), accepted: 404 },
  { name: 'read a campaign operation', request: () => ({ method: 'GET', path: '/local-api/campaigns/operations/c-1' }), accepted: 404 },
  { name: "read a worker's campaign work", request: () => ({ method: 'GET', path: `${ROUTES.campaignOperations}?workerId=maya` }), accepted: 200 },
  { name: 'import older milestones', request: () => ({ method: 'POST', path: ROUTES.campaignMigrate }), accepted: 200 },
  { name: 'stop a campaign', request: () => ({ method: 'POST', path: '/local-api/campaigns/c-1/cancel' }), accepted: 404 },
  { name: 'run the next stage of a campaign', request: () => ({ method: 'POST', path: '/local-api/campaigns/c-1/tick' }), accepted: 404 },
  {
    name: 'send a campaign result',
    request: () => ({ method: 'POST', path: '/local-api/campaign-operations/c-1/deliver', body: { dryRun: false } }),
    accepted: 404,
  },
  ...(['approve', 'reject', 'edit', 'draft', 'regenerate'] as const).map((action) => ({
    name: `${action} a campaign operation`,
    request: () => ({ method: 'POST', path: `/local-api/campaign-operations/c-1/${action}`, body: { content: 'x' } }),
    accepted: 404,
  })),
  { name: 'list the start-up notices', request: () => ({ method: 'GET', path: ROUTES.notices }), accepted: 200 },
  { name: 'read the default workspace', request: () => ({ method: 'GET', path: ROUTES.defaultWorkspace }), accepted: 200 },
  // Codex here is a stand-in that fails at once: its state reads as an error sentence, a sign-out as 502.
  { name: "read Codex's account", request: () => ({ method: 'GET', path: ROUTES.codexAccount }), accepted: 200 },
  {
    name: 'sign in to Codex',
    request: () => ({ method: 'POST', path: ROUTES.codexLogin, body: { method: 'apiKey', apiKey: 'sk-spoofed' } }),
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.codexLogin, body: { method: 'apiKey', apiKey: '' } }),
    accepted: 400,
  },
  { name: 'read a sign-in', request: () => ({ method: 'GET', path: '/local-api/codex/login/c-1' }), accepted: 404 },
  { name: 'cancel a sign-in', request: () => ({ method: 'POST', path: '/local-api/codex/login/c-1/cancel', body: {} }), accepted: 404 },
  { name: 'sign out of Codex', request: () => ({ method: 'POST', path: ROUTES.codexLogout, body: {} }), accepted: 502 },
  // Workstation tools and Git lanes: with the secret, a folder that does not exist or a missing approval stops each.
  { name: 'read the workspace tools', request: () => ({ method: 'GET', path: `${ROUTES.workspaceTools}?workspacePath=${encodeURIComponent(missingFolder())}` }), accepted: 400 },
  {
    name: 'install a workspace tool',
    request: () => ({
      method: 'POST',
      path: ROUTES.workspaceTools,
      body: { workspacePath: root, toolId: 'terminal', enabled: true, allowedWorkerIds: ['alex'], installedWorkstationIds: ['developer-desk'] },
    }),
    acceptedRequest: () => ({
      method: 'POST',
      path: ROUTES.workspaceTools,
      body: { workspacePath: missingFolder(), toolId: 'terminal', enabled: true, allowedWorkerIds: [], installedWorkstationIds: [] },
    }),
    accepted: 400,
  },
  { name: 'discover MCP servers', request: () => ({ method: 'GET', path: `${ROUTES.mcpDiscover}?workspacePath=${encodeURIComponent(root)}` }), accepted: 200 },
  {
    name: 'install an MCP server',
    request: () => ({ method: 'POST', path: ROUTES.mcpInstall, body: { id: 'docs', workspacePath: root, installedWorkstationIds: [], allowedWorkerIds: [] } }),
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.mcpInstall, body: { id: 'docs', workspacePath: missingFolder(), installedWorkstationIds: [], allowedWorkerIds: [] } }),
    accepted: 400,
  },
  { name: 'inspect a Git workspace', request: () => ({ method: 'GET', path: `${ROUTES.gitCapabilities}?workspacePath=${encodeURIComponent(root)}` }), accepted: 200 },
  {
    name: 'initialise Git',
    request: () => ({ method: 'POST', path: ROUTES.gitConnect, body: { workspacePath: root, remoteUrl: '', approved: true } }),
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.gitConnect, body: { workspacePath: root, remoteUrl: '' } }),
    accepted: 403,
  },
  { name: 'list the Git lanes', request: () => ({ method: 'GET', path: ROUTES.gitLanes }), accepted: 200 },
  {
    name: 'create a Git lane',
    request: () => ({ method: 'POST', path: ROUTES.gitLanes, body: { repositoryPath: root, workerId: 'alex', title: 'x', approved: true } }),
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.gitLanes, body: { repositoryPath: root, workerId: 'alex', title: 'x' } }),
    accepted: 403,
  },
  { name: 'read a lane status', request: () => ({ method: 'GET', path: '/local-api/git/worktrees/c-1' }), accepted: 404 },
  { name: 'review a lane', request: () => ({ method: 'GET', path: '/local-api/git/worktrees/c-1/diff' }), accepted: 404 },
  { name: 'commit a lane', request: () => ({ method: 'POST', path: '/local-api/git/worktrees/c-1/commit', body: { approved: true, message: 'm' } }), accepted: 404 },
  { name: 'push a lane', request: () => ({ method: 'POST', path: '/local-api/git/worktrees/c-1/push', body: { approved: true } }), accepted: 404 },
  { name: 'open a pull request', request: () => ({ method: 'POST', path: '/local-api/git/worktrees/c-1/pull-request', body: { approved: true } }), accepted: 404 },
  { name: 'merge a lane back', request: () => ({ method: 'POST', path: '/local-api/git/worktrees/c-1/merge', body: { approved: true } }), accepted: 404 },
  { name: 'read what removing a lane loses', request: () => ({ method: 'GET', path: '/local-api/git/worktrees/c-1/remove' }), accepted: 404 },
  {
    name: 'remove a lane',
    request: () => ({ method: 'POST', path: '/local-api/git/worktrees/c-1/remove', body: { approved: true, deleteBranch: true } }),
    accepted: 404,
  },
  { name: "run a lane's setup script", request: () => ({ method: 'POST', path: '/local-api/git/worktrees/c-1/setup', body: { approved: true } }), accepted: 404 },
  // Before any plan is applied, so with the secret it is the clear "nothing to undo".
  { name: 'undo an office plan', request: () => ({ method: 'POST', path: ROUTES.officeCommandsUndo, body: {} }), accepted: 409 },
  {
    name: 'apply an office plan',
    request: () => ({
      method: 'POST',
      path: ROUTES.officeCommands,
      body: { source: 'test', commands: [{ action: 'worker.create', parameters: { id: 'spoofed', name: 'Spoofed', role: 'developer' } }] },
    }),
    accepted: 200,
  },
  { name: 'read the managed office', request: () => ({ method: 'GET', path: ROUTES.officeCommandsState }), accepted: 200 },
  {
    name: 'report a runtime',
    request: () => ({ method: 'POST', path: ROUTES.officeRuntimes, body: { id: 'spoofed', name: 'Codex', status: 'connected' } }),
    accepted: 200,
  },
  {
    name: "report the office's own workers",
    request: () => ({ method: 'POST', path: ROUTES.officeRoster, body: { workers: [{ id: 'spoofed', name: 'Spoofed', role: 'developer' }] } }),
    accepted: 200,
  },
  // The tunnel and the outside tools' credentials.
  { name: 'read the tunnel status', request: () => ({ method: 'GET', path: ROUTES.tunnelStatus }), accepted: 200 },
  {
    name: 'configure the tunnel',
    request: () => ({ method: 'POST', path: ROUTES.tunnelConfigure, body: { hostname: 'events.example.com', token: 'eyJ-token' } }),
    // With the secret: a hostname the companion refuses, so nothing is stored.
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.tunnelConfigure, body: { hostname: 'http://127.0.0.1:8787', token: 'eyJ-token' } }),
    accepted: 400,
  },
  // What the shell sends at quit: it can end the tunnel and so must not be anyone's to send.
  { name: 'stop the tunnel', request: () => ({ method: 'POST', path: ROUTES.tunnelStop }), accepted: 200 },
  { name: 'pause the tunnel', request: () => ({ method: 'POST', path: ROUTES.tunnelPause }), accepted: 200 },
  { name: 'resume the tunnel', request: () => ({ method: 'POST', path: ROUTES.tunnelResume }), accepted: 409 },
  { name: 'test the local event receiver', request: () => ({ method: 'GET', path: ROUTES.tunnelTest }), accepted: 200 },
  { name: 'list the tool credentials', request: () => ({ method: 'GET', path: ROUTES.toolCredentials }), accepted: 200 },
  {
    name: 'create a tool credential',
    request: () => ({ method: 'POST', path: ROUTES.toolCredentials, body: { id: 'n8n', name: 'n8n', workerIds: ['maya'] } }),
    acceptedRequest: () => ({ method: 'POST', path: ROUTES.toolCredentials, body: { id: '', name: '!!!', workerIds: ['maya'] } }),
    accepted: 400,
  },
  { name: 'revoke a tool credential', request: () => ({ method: 'POST', path: ROUTES.toolCredentialRevoke, body: { id: 'n8n' } }), accepted: 404 },
  { name: 'an unknown path', request: () => ({ method: 'GET', path: '/local-api/nothing-here' }), accepted: 404 },
  { name: 'an unknown path by POST', request: () => ({ method: 'POST', path: '/local-api/nothing-here', body: {} }), accepted: 404 },
  { name: 'HEAD of a listed route', request: () => ({ method: 'HEAD', path: ROUTES.capturesPending }), accepted: 200 },
];

const otherSecret = () => 'f'.repeat(64) === app.token ? 'e'.repeat(64) : 'f'.repeat(64);
const withHeader = (request: Probe, authorization: string): Probe => ({ ...request, headers: { authorization } });
const withQuery = (request: Probe, token: string): Probe => ({
  ...request,
  path: `${request.path}${request.path.includes('?') ? '&' : '?'}token=${token}`,
});

const refusals: Array<[string, (request: Probe) => Probe, string]> = [
  ['no secret', (r) => r, 'needs'],
  ['a wrong secret', (r) => withHeader(r, `Bearer ${otherSecret()}`), 'not the right one'],
  ['the secret cut short by one character', (r) => withHeader(r, `Bearer ${app.token.slice(0, -1)}`), 'not the right one'],
  ['the secret with one character more', (r) => withHeader(r, `Bearer ${app.token}0`), 'not the right one'],
  ['the secret in capitals', (r) => withHeader(r, `Bearer ${app.token.toUpperCase()}`), 'not the right one'],
  ['the secret without the Bearer scheme', (r) => withHeader(r, app.token), 'not the right one'],
  ['the secret as Basic credentials', (r) => withHeader(r, `Basic ${app.token}`), 'not the right one'],
  ['an empty header', (r) => withHeader(r, ''), 'not the right one'],
];

const executionRows = () => (app.db.prepare('SELECT COUNT(*) AS n FROM executions').get() as { n: number }).n;
const captureRows = () => (app.db.prepare('SELECT COUNT(*) AS n FROM captures').get() as { n: number }).n;
const connectorRows = () => (app.db.prepare('SELECT COUNT(*) AS n FROM connectors').get() as { n: number }).n;
const campaignRows = () => (app.db.prepare('SELECT COUNT(*) AS n FROM campaigns').get() as { n: number }).n;

describe('every route refuses a request without the right secret, before anything happens', () => {
  let listener: Response;
  beforeAll(async () => {
    listener = await app.api(ROUTES.officeEvents);
  });

  test.each(routes)('$name', async ({ request }) => {
    const nonStreamQueryRoute = request().method !== 'GET' || request().path.split('?')[0] !== ROUTES.officeEvents;
    const cases = [...refusals];
    // Only the event stream takes the secret in its query; anywhere else the query does not count.
    if (nonStreamQueryRoute) cases.push(['the right secret in the query', (r) => withQuery(r, app.token), 'needs']);
    for (const [variant, shape, words] of cases) {
      const answer = await probe(shape(request()));
      expect(answer.status, variant).toBe(401);
      if (request().method !== 'HEAD') expect(answer.body?.error, variant).toContain(words);
    }
  });

  test('and none of those requests had an effect', async () => {
    expect(executionRows()).toBe(0);
    expect(captureRows()).toBe(0);
    expect((app.db.prepare('SELECT COUNT(*) AS n FROM workspace_tools').get() as { n: number }).n).toBe(0);
    expect((app.db.prepare('SELECT COUNT(*) AS n FROM git_lanes').get() as { n: number }).n).toBe(0);
    expect(fs.existsSync(path.join(root, '.tellaro'))).toBe(false);
    expect(campaignRows()).toBe(0);
    expect(connectorRows()).toBe(0);
    expect(app.managedOffice.state()).toMatchObject({ revision: 0, workers: [], runtimes: [] });
    expect((app.db.prepare('SELECT COUNT(*) AS n FROM tool_credentials').get() as { n: number }).n).toBe(0);
    expect(fs.existsSync(path.join(app.dataDir, 'tunnel', 'settings.json'))).toBe(false);
    for (const marker of Object.values(markers)) expect(fs.existsSync(marker), marker).toBe(false);
    const delivered = await streamUntilSentinel(app, listener);
    expect(delivered).toContain('sentinel-');
    expect(delivered).not.toContain('spoofed');
  });

  test.each(routes)('with the secret: $name → $accepted', async ({ request, acceptedRequest, accepted }) => {
    const answer = await probe({ ...(acceptedRequest ?? request)(), headers: app.auth });
    expect(answer.status).toBe(accepted);
  });

  test('the scheme name is case-insensitive', async () => {
    expect((await probe({ method: 'GET', path: ROUTES.capturesPending, headers: { authorization: `bearer ${app.token}` } })).status).toBe(200);
  });

  test('the table covers every route the companion registers under /local-api', () => {
    const covered = new Set(routes.map((r) => `${r.request().method} ${r.request().path.split('?')[0]}`));
    const concrete = (pattern: string) => pattern.replace(':id', pattern.startsWith('/local-api/executions') ? 'e-1' : 'c-1');
    for (const pattern of Object.values(ROUTES)) {
      for (const method of ['GET', 'POST'] as const) {
        if (!app.app.hasRoute({ method, url: pattern })) continue;
        if (pattern === ROUTES.companionProof) continue; // exempt, below
        expect(covered, `${method} ${pattern}`).toContain(`${method} ${concrete(pattern)}`);
      }
    }
  });
});

describe('what needs no secret', () => {
  test("the shell's proof question, answered with what only a holder of the secret can compute", async () => {
    const nonce = randomBytes(32).toString('hex');
    const answer = await probe({ method: 'GET', path: `${ROUTES.companionProof}?nonce=${nonce}` });
    const expected = createHmac('sha256', app.token).update(`${COMPANION_PROOF_LABEL}${nonce}`).digest('hex');
    expect(answer).toEqual({ status: 200, body: { proof: expected } });
    expect(JSON.stringify(answer.body)).not.toContain(app.token);
    // A fresh nonce gets a fresh answer, so a recorded one proves nothing.
    const other = await probe({ method: 'GET', path: `${ROUTES.companionProof}?nonce=${randomBytes(32).toString('hex')}` });
    expect(other.body.proof).not.toBe(expected);
  });

  test.each([
    ['no nonce', ''],
    ['a nonce too short', '?nonce=abcd'],
    ['a nonce that is not hex', `?nonce=${'z'.repeat(64)}`],
  ])('the proof question with %s is refused', async (_name, query) => {
    const answer = await probe({ method: 'GET', path: `${ROUTES.companionProof}${query}` });
    expect(answer.status).toBe(400);
    expect(answer.body.proof).toBeUndefined();
  });

  test('a preflight, which no browser sends credentials with', async () => {
    const answer = await probe({
      method: 'OPTIONS',
      path: ROUTES.executions,
      headers: { origin: 'tellaro://tellaro.localhost', 'access-control-request-method': 'POST', 'access-control-request-headers': 'authorization, content-type' },
    });
    expect(answer.status).toBe(204);
  });

  test('the office page itself, which the browser loads before it knows the secret', async () => {
    expect((await probe({ method: 'GET', path: '/' })).status).toBe(200);
  });

  test.each([
    ['the right secret', 200, () => app.token],
    ['a wrong secret', 401, () => otherSecret()],
    ['an empty one', 401, () => ''],
  ])('the event stream takes the secret from its query: %s → %i', async (_name, status, token) => {
    expect((await probe({ method: 'GET', path: `${ROUTES.officeEvents}?token=${token()}` })).status).toBe(status);
  });
});

test('the secret never reaches the log, neither from the header nor from a query', async () => {
  const lines: string[] = [];
  const sink = new Writable({
    write(chunk, _encoding, done) {
      lines.push(String(chunk));
      done();
    },
  });
  const logged = await startTestApp({ logger: { ...(loggerOptions('debug') as object), stream: sink } });
  try {
    await logged.api(ROUTES.capturesPending);
    await fetch(`${logged.origin}/?token=${logged.token}`);
    await fetch(`${logged.origin}/local-api/captures/pending?token=${logged.token}`);
    const stream = new AbortController();
    const events = await fetch(`${logged.origin}${ROUTES.officeEvents}?token=${logged.token}`, { signal: stream.signal });
    expect(events.status).toBe(200);
    stream.abort();
    await expect.poll(() => lines.join('').includes('office-events')).toBe(true);
    const text = lines.join('');
    expect(text).toContain('token=[redacted]');
    expect(text).not.toContain(logged.token);
  } finally {
    await logged.close();
  }
});

/** Runs a program as the unprivileged user "nobody" (asynchronously: the server under test lives in this process). */
function asNobody(program: string, args: string[]): Promise<{ status: number; stdout: string; stderr: string }> {
  return new Promise((resolve) => {
    execFile('setpriv', ['--reuid=nobody', '--regid=nogroup', '--clear-groups', program, ...args], { timeout: 20_000 }, (error, stdout, stderr) =>
      resolve({ status: error ? Number(error.code ?? 1) || 1 : 0, stdout, stderr }),
    );
  });
}

const canSwitchUser = process.getuid?.() === 0 && fs.existsSync('/usr/bin/setpriv') && fs.existsSync('/usr/bin/curl');

test.runIf(canSwitchUser)('another user of the machine can neither read the secret nor do anything without it', async () => {
  const file = path.join(app.dataDir, 'local-api-token');
  expect(fs.statSync(file).mode & 0o777).toBe(0o600);
  // Let the other user reach the file, so that only its own mode keeps them out.
  for (let dir = app.dataDir; dir.startsWith(app.root); dir = path.dirname(dir)) fs.chmodSync(dir, 0o711);
  const read = await asNobody('/bin/cat', [file]);
  expect(read.status).not.toBe(0);
  expect(read.stderr).toMatch(/Permission denied/);

  const before = executionRows();
  // Reading Codex's account with the secret, above, started the stand-in: only what follows counts.
  fs.rmSync(markers.codex, { force: true });
  const url = `${app.origin}${ROUTES.executions}`;
  const body = JSON.stringify({ title: 'Run as someone else', capability: 'repo.modify' });
  for (const authorization of [[], ['-H', `authorization: Bearer ${otherSecret()}`]]) {
    const attempt = await asNobody('/usr/bin/curl', ['-s', '-o', '/dev/null', '-w', '%{http_code}', '-H', 'content-type: application/json', ...authorization, '-d', body, url]);
    expect(attempt.stdout).toBe('401');
  }
  expect(execFileSync('id', ['-u', 'nobody'], { encoding: 'utf8' }).trim()).not.toBe('0');
  expect(executionRows()).toBe(before);
  expect(fs.existsSync(markers.codex)).toBe(false);
});
