import fs from 'node:fs';
import path from 'node:path';
import { afterAll, expect, test } from 'vitest';
import { openDatabase } from '../src/db/database.ts';
import { MIGRATIONS } from '../src/db/migrations.ts';
import { ExecutionStore } from '../src/executions/store.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';

const root = makeTestRoot('db');
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

test('the data folder and database are created on first start, in WAL mode, and migrate once', () => {
  const dataDir = path.join(root, 'fresh', 'data');
  const db = openDatabase(dataDir);
  expect(db.pragma('journal_mode', { simple: true })).toBe('wal');
  expect(fs.statSync(dataDir).mode & 0o777).toBe(0o700);
  const versions = () => db.prepare('SELECT version FROM schema_migrations ORDER BY version').all().map((r: any) => r.version);
  expect(versions()).toEqual(MIGRATIONS.map((m) => m.version));
  db.close();

  const reopened = openDatabase(dataDir);
  expect(reopened.prepare('SELECT COUNT(*) AS n FROM schema_migrations').get()).toEqual({ n: MIGRATIONS.length });
  reopened.close();
});

test('an execution still running when the companion stopped is recorded as interrupted at the next start', () => {
  const dataDir = path.join(root, 'restart', 'data');
  const first = openDatabase(dataDir);
  const store = new ExecutionStore({ db: first });
  const base = { taskId: 't', workerId: 'alex', title: 'Fix', taskType: 'development', capability: 'repo.modify', workspacePath: '/w', sandbox: 'workspace-write' };
  store.insert({ id: 'finished', ...base });
  store.finish('finished', { status: 'completed', message: 'Codex finished the task', result: 'All good.', tokens: null });
  store.insert({ id: 'cut-off', ...base, runMark: 'mark-of-cut-off' });
  first.close();

  const second = new ExecutionStore({ db: openDatabase(dataDir) });
  expect(second.leftoverRunMarks()).toEqual(['mark-of-cut-off']);
  second.interruptLeftovers();
  expect(second.leftoverRunMarks()).toEqual([]);
  expect(second.get('finished')).toMatchObject({ status: 'completed', result: 'All good.' });
  expect(second.get('cut-off')).toMatchObject({ status: 'interrupted', outcomeMessage: 'The companion stopped during this execution.' });
  expect(second.get('cut-off')!.finishedAt).not.toBeNull();
});
