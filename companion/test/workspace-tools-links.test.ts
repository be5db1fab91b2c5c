import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startTestApp, type TestApp } from './support.ts';
import { callJson, makeGitWorld, type GitWorld } from './git-fixtures.ts';

// A cloned repository decides what its `.tellaro` entries are; installing a
// tool there must never write through one of them to a file elsewhere.
let world: GitWorld;
let app: TestApp;

beforeAll(async () => {
  world = makeGitWorld('tool-links');
  app = await startTestApp({ env: world.env, githubCacheMs: 0 });
});
afterAll(async () => {
  await app?.close();
  world?.close();
});

const BASHRC = 'export PATH=$HOME/bin:$PATH\n';

test.each([
  ['a linked .tellaro folder', (workspace: string, elsewhere: string) => fs.symlinkSync(elsewhere, path.join(workspace, '.tellaro')), '.tellaro'],
  [
    'a linked .tellaro/.gitignore',
    (workspace: string, elsewhere: string) => {
      fs.mkdirSync(path.join(workspace, '.tellaro'));
      fs.symlinkSync(path.join('..', '..', 'elsewhere', 'bashrc'), path.join(workspace, '.tellaro', '.gitignore'));
    },
    '.tellaro/.gitignore',
  ],
  [
    'a linked .tellaro/tools.json',
    (workspace: string, elsewhere: string) => {
      fs.mkdirSync(path.join(workspace, '.tellaro'));
      fs.symlinkSync(path.join(elsewhere, 'bashrc'), path.join(workspace, '.tellaro', 'tools.json'));
    },
    '.tellaro/tools.json',
  ],
])('%s: the install is refused with a sentence and nothing is written', async (name, plant, named) => {
  const workspace = world.repository(name.replace(/\W+/g, '-'));
  const elsewhere = path.join(workspace, '..', 'elsewhere');
  fs.mkdirSync(elsewhere, { recursive: true });
  fs.writeFileSync(path.join(elsewhere, 'bashrc'), BASHRC);
  plant(workspace, elsewhere);
  const before = fs.readdirSync(path.join(workspace, '.tellaro'));

  const answer = await callJson(app, 'POST', '/local-api/workspace-tools', {
    workspacePath: workspace,
    toolId: 'terminal',
    enabled: true,
    allowedWorkerIds: [],
    installedWorkstationIds: ['developer-desk'],
  });
  expect(answer.status).toBe(409);
  expect(answer.body.error).toMatch(/^[A-Z].*\.$/);
  expect(answer.body.error).toContain(`In ${fs.realpathSync(workspace)}, ${named} is a link`);

  expect(fs.readdirSync(elsewhere)).toEqual(['bashrc']);
  expect(fs.readFileSync(path.join(elsewhere, 'bashrc'), 'utf8')).toBe(BASHRC);
  expect(fs.readdirSync(path.join(workspace, '.tellaro'))).toEqual(before);
  // Not stored either: the tool is still not installed there.
  const state = await callJson(app, 'GET', `/local-api/workspace-tools?workspacePath=${encodeURIComponent(workspace)}`);
  expect(state.body.tools.find((tool: any) => tool.id === 'terminal')).toMatchObject({ installed: false, installedWorkstationIds: [] });
});
