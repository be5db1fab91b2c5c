import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import { callJson, makeGitWorld, type GitWorld } from './git-fixtures.ts';
import { startTestApp, type TestApp } from './support.ts';

// Names and titles reach markup, log lines, Git and terminals: what a client
// sends is kept on one line, without the line breaks, tabs and terminal
// escapes in it.
let world: GitWorld;
let app: TestApp;
let repo: string;

beforeAll(async () => {
  world = makeGitWorld('control');
  app = await startTestApp({ env: world.env, githubCacheMs: 0 });
  repo = world.repository('project');
});
afterAll(async () => {
  await app?.close();
  world?.close();
});

const DIRTY = ' Fix\nthe\t\u001b[31mlogin\u0007  bug\u009b\r\n';
const CLEAN = 'Fix the [31mlogin bug';

const post = (pathname: string, body: unknown) => callJson(app, 'POST', pathname, body);

const kept: Array<[string, () => Promise<string>]> = [
  [
    'a lane title, in its record, its branch and the commit it names',
    async () => {
      const lane = await post(ROUTES.gitLanes, { repositoryPath: repo, workerId: 'alex', title: DIRTY, approved: true });
      expect(lane.status).toBe(201);
      expect(lane.body.branchName).toBe('alex/fix-the-31mlogin-bug');
      fs.writeFileSync(path.join(lane.body.worktreePath, 'fix.txt'), 'fixed\n');
      expect((await post(`/local-api/git/worktrees/${lane.body.id}/commit`, { approved: true, message: '' })).status).toBe(200);
      const message = world.git(lane.body.worktreePath, 'log', '-1', '--format=%B').replace(/\n+$/, '');
      expect(message).toBe(lane.body.title);
      return lane.body.title;
    },
  ],
  [
    "a task's title, as recorded",
    async () => {
      const answer = await app.api(ROUTES.executions, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ executionId: 'dirty-title', title: DIRTY, taskType: 'research' }),
      });
      expect(answer.status).toBe(200);
      await answer.text();
      return (app.db.prepare('SELECT title FROM executions WHERE id = ?').get('dirty-title') as { title: string }).title;
    },
  ],
  [
    "a tool credential's name",
    async () => (await post(ROUTES.toolCredentials, { id: 'dirty', name: DIRTY, workerIds: ['maya'] })).body.connection.name,
  ],
  [
    "a webhook connector's name, as the office is shown it",
    async () => {
      const connector = { id: 'hook', type: 'webhook', name: DIRTY, url: 'https://hooks.example.test/in', method: 'POST', headers: [], payloadTemplate: '{"text":"{{task_content}}"}' };
      expect((await post(ROUTES.webhookConnectors, connector)).status).toBe(200);
      return (await callJson(app, 'GET', ROUTES.campaignState)).body.connector.name;
    },
  ],
  [
    "a campaign's title",
    async () =>
      (await post(ROUTES.campaigns, { campaignType: 'document', title: DIRTY, objective: 'Tell people.', workspacePath: app.workspace, mode: 'approval', allowExternalDelivery: false })).body
        .title,
  ],
  [
    "a worker's and a workstation's names from a command plan",
    async () => {
      const commands = [
        { action: 'workstation.create', parameters: { id: 'dirty-desk', name: DIRTY, type: 'research' } },
        { action: 'worker.create', parameters: { id: 'dirty-worker', name: DIRTY, role: 'researcher' } },
      ];
      expect((await post(ROUTES.officeCommands, { source: 'test', commands })).status).toBe(200);
      const state = (await callJson(app, 'GET', ROUTES.officeCommandsState)).body;
      expect(state.workers.find((w: { id: string }) => w.id === 'dirty-worker').name).toBe(CLEAN);
      return state.workstations.find((w: { id: string }) => w.id === 'dirty-desk').name;
    },
  ],
];

test.each(kept)('%s is kept on one line without control characters', async (_name, keep) => {
  expect(await keep()).toBe(CLEAN);
});

test.each([
  ['a lane', () => post(ROUTES.gitLanes, { repositoryPath: repo, workerId: 'alex', title: '\n\t\u0007', approved: true }), /needs a name/],
  ['a task', () => post(ROUTES.executions, { title: '\r\n', taskType: 'research' }), /needs a title/],
  ['a tool credential', () => post(ROUTES.toolCredentials, { id: 'blank', name: '\u001b\u001b', workerIds: ['maya'] }), /Name the tool/],
  ['a campaign', () => post(ROUTES.campaigns, { campaignType: 'document', title: '\t', objective: 'x', workspacePath: app.workspace, mode: 'approval', allowExternalDelivery: false }), /needs a name/],
])('%s named only with control characters is refused with a sentence', async (_name, send, words) => {
  const answer = await send();
  expect(answer.status).toBe(400);
  expect(answer.body.error).toMatch(words);
});
