import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { changedFiles, snapshotWorkspace } from '../src/executions/workspace-snapshot.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';

let root: string;
const write = (relative: string, text: string) => {
  fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
  fs.writeFileSync(path.join(root, relative), text);
};

beforeAll(() => {
  root = makeTestRoot('snapshot');
});
afterAll(() => {
  fs.rmSync(root, { recursive: true, force: true });
});

test('files added or changed between two snapshots are reported; tool folders are not read', async () => {
  write('notes.md', 'one');
  write('src/app.ts', 'let a = 1;');
  write('node_modules/pkg/index.js', 'x');
  write('.git/HEAD', 'ref: refs/heads/main');
  const before = await snapshotWorkspace(root);

  write('notes.md', 'one and two');
  write('src/new/feature.ts', 'export {};');
  write('node_modules/pkg/other.js', 'y');
  write('.git/ORIG_HEAD', 'abc');
  const after = await snapshotWorkspace(root);

  expect(changedFiles(before, after)).toEqual([
    { path: path.join(root, 'notes.md'), kind: 'update' },
    { path: path.join(root, 'src/new/feature.ts'), kind: 'add' },
  ]);
});

test('the event loop keeps turning while a large folder is read', async () => {
  const big = path.join(root, 'big');
  for (let d = 0; d < 20; d++) {
    fs.mkdirSync(path.join(big, `d${d}`), { recursive: true });
    for (let f = 0; f < 100; f++) fs.writeFileSync(path.join(big, `d${d}`, `f${f}.txt`), '');
  }
  let turns = 0;
  let ticking = true;
  const tick = () => {
    turns++;
    if (ticking) setImmediate(tick);
  };
  setImmediate(tick);
  const stamps = await snapshotWorkspace(big);
  ticking = false;
  expect(stamps.size).toBe(2000);
  // A synchronous walk would hold the loop from start to end: not one turn in between.
  expect(turns).toBeGreaterThan(10);
});
