import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startTestApp, type TestApp } from './support.ts';
import { callJson, makeGitWorld, type GitWorld } from './git-fixtures.ts';

// An approval is the JSON boolean true and nothing that looks like it: every
// other value sent to a route that writes leaves the repositories, the lane
// records and GitHub as they were.
let world: GitWorld;
let app: TestApp;
let repo: string;
let remote: string;
let unconnected: string;
let laneId: string;
let worktree: string;

beforeAll(async () => {
  world = makeGitWorld('approval');
  world.signIn(true);
  app = await startTestApp({ env: world.env, githubCacheMs: 0 });
  repo = world.repository('project');
  remote = world.bare('remote.git');
  world.git(repo, 'remote', 'add', 'origin', remote);
  unconnected = path.join(world.root, 'plain');
  fs.mkdirSync(unconnected);
  const lane = await callJson(app, 'POST', '/local-api/git/worktrees', { repositoryPath: repo, workerId: 'alex', title: 'Edit', approved: true });
  laneId = lane.body.id;
  worktree = lane.body.worktreePath;
  fs.writeFileSync(path.join(worktree, 'change.txt'), 'uncommitted\n');
});
afterAll(async () => {
  await app?.close();
  world?.close();
});

function state() {
  return {
    lanes: (app.db.prepare('SELECT COUNT(*) AS n FROM git_lanes').get() as { n: number }).n,
    branches: world.git(repo, 'branch', '--format=%(refname:short)'),
    laneHead: world.git(worktree, 'rev-parse', 'HEAD'),
    staged: world.git(worktree, 'diff', '--cached', '--name-only'),
    remoteBranches: world.git(remote, 'branch', '--list'),
    pullRequest: world.prArgs(),
    initialised: fs.existsSync(path.join(unconnected, '.git')),
  };
}

type Request = () => [pathname: string, body: Record<string, unknown>];
const routes: Array<[string, Request]> = [
  ['connect', () => ['/local-api/git/connect', { workspacePath: unconnected, remoteUrl: '' }]],
  ['lane', () => ['/local-api/git/worktrees', { repositoryPath: repo, workerId: 'alex', title: 'Another lane' }]],
  ['commit', () => [`/local-api/git/worktrees/${laneId}/commit`, { message: 'Sneaky commit' }]],
  ['push', () => [`/local-api/git/worktrees/${laneId}/push`, {}]],
  ['pull request', () => [`/local-api/git/worktrees/${laneId}/pull-request`, {}]],
];

const values: Array<[string, unknown, number]> = [
  ['the text "true"', 'true', 400],
  ['the number 1', 1, 400],
  ['[true]', [true], 400],
  ['{}', {}, 400],
  ['null', null, 400],
  ['the text "yes"', 'yes', 400],
  ['false', false, 403],
  ['no approval', undefined, 403],
];

const cases = routes.flatMap(([route, request]) => values.map(([name, value, status]) => [route, name, request, value, status] as const));

test.each(cases)('%s with approved = %s is refused and changes nothing', async (_route, _name, request, value, status) => {
  const before = state();
  const [pathname, body] = request();
  const answer = await callJson(app, 'POST', pathname, value === undefined ? body : { ...body, approved: value });
  expect(answer.status).toBe(status);
  expect(answer.body.error).toMatch(/^[A-Z].*[.!?]$/);
  expect(state()).toEqual(before);
});

test('the same requests with approved = true do write, so the checks above can see a change', async () => {
  const before = state();
  for (const [route, request] of routes) {
    const [pathname, body] = request();
    const answer = await callJson(app, 'POST', pathname, { ...body, approved: true });
    expect(answer.status, route).toBeLessThan(300);
  }
  const after = state();
  expect(after.lanes).toBe(before.lanes + 1);
  expect(after.laneHead).not.toBe(before.laneHead);
  expect(after.remoteBranches).toContain('alex/edit');
  expect(after.pullRequest).not.toEqual([]);
  expect(after.initialised).toBe(true);
});
