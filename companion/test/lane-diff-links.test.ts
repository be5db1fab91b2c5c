import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startTestApp, type TestApp } from './support.ts';
import { callJson, makeGitWorld, type GitWorld } from './git-fixtures.ts';

// A Codex turn in a lane can leave any kind of entry behind; the review of the
// lane's changes must answer, and show nothing from outside the lane.
let world: GitWorld;
let app: TestApp;
let repo: string;
let outside: string;

beforeAll(async () => {
  world = makeGitWorld('lane-links');
  app = await startTestApp({ env: world.env, githubCacheMs: 0 });
  repo = world.repository('linked');
  outside = path.join(world.root, 'outside');
  fs.mkdirSync(outside);
  fs.writeFileSync(path.join(outside, 'private.txt'), 'the neighbour-secret line\n');
  execFileSync('mkfifo', [path.join(outside, 'pipe')]);
});
afterAll(async () => {
  await app?.close();
  world?.close();
});

const linkShown = (name: string, target: string) =>
  `diff --git a/${name} b/${name}\nnew file mode 120000\n--- /dev/null\n+++ b/${name}\n@@ -0,0 +1 @@\n+${target}\n\\ No newline at end of file\n`;

test.each([
  ['a link to a file outside the lane', 'leak.txt', () => path.join(outside, 'private.txt')],
  ['a link to a FIFO', 'pipe', () => path.join(outside, 'pipe')],
  ['a link to /dev/zero', 'zero', () => '/dev/zero'],
  ['a link to a folder outside the lane', 'elsewhere', () => outside],
  ['a relative link that climbs out', 'up.txt', () => '../../outside/private.txt'],
])('%s is shown as Git shows a link, never read', async (_name, entry, target) => {
  const lane = (await callJson(app, 'POST', '/local-api/git/worktrees', { repositoryPath: repo, workerId: 'alex', title: `Plant ${entry}`, approved: true })).body;
  fs.symlinkSync(target(), path.join(lane.worktreePath, entry));
  fs.writeFileSync(path.join(lane.worktreePath, 'notes.txt'), 'mine\n');

  const review = await callJson(app, 'GET', `/local-api/git/worktrees/${lane.id}/diff`);
  expect(review.status).toBe(200);
  expect(review.body.files).toEqual(
    expect.arrayContaining([
      { path: entry, status: 'untracked', binary: false, additions: 1, deletions: 0 },
      { path: 'notes.txt', status: 'untracked', binary: false, additions: 1, deletions: 0 },
    ]),
  );
  expect(review.body.diff).toContain(linkShown(entry, target()));
  expect(review.body.diff).toContain('+++ b/notes.txt\n@@ -0,0 +1 @@\n+mine\n');
  expect(review.body.diff).not.toContain('neighbour-secret');
});

test('a nested repository and a FIFO in the lane are named, not read', async () => {
  const lane = (await callJson(app, 'POST', '/local-api/git/worktrees', { repositoryPath: repo, workerId: 'alex', title: 'Odd entries', approved: true })).body;
  const nested = path.join(lane.worktreePath, 'vendor');
  fs.mkdirSync(nested);
  world.git(nested, 'init', '--quiet');
  execFileSync('mkfifo', [path.join(lane.worktreePath, 'queue')]);

  const review = await callJson(app, 'GET', `/local-api/git/worktrees/${lane.id}/diff`);
  expect(review.status).toBe(200);
  expect(review.body.files).toEqual([{ path: 'vendor/', status: 'untracked', binary: false }]);
  expect(review.body.diff).toBe('diff --git a/vendor/ b/vendor/\n(a folder, not a regular file: not shown)\n');
});
