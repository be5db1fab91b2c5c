import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import { NewerSchemaError, openCompanionDatabase, openDatabase } from '../src/db/database.ts';
import { LATEST_SCHEMA_VERSION, MIGRATIONS } from '../src/db/migrations.ts';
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
  store.finish('finished', 'completed', 'Codex finished the task', 'All good.');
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

describe('records that cannot be used as they are', () => {
  const MOMENT = new Date('2027-01-04T10:30:05.123Z');
  const ASIDE = 'companion.db.damaged-2027-01-04T10-30-05-123Z';
  const executions = (db: ReturnType<typeof openDatabase>) => (db.prepare('SELECT COUNT(*) AS n FROM executions').get() as { n: number }).n;

  /** A database with some history, closed cleanly (everything in the main file). */
  function withHistory(name: string): string {
    const dataDir = path.join(root, name, 'data');
    const db = openDatabase(dataDir);
    const store = new ExecutionStore({ db });
    for (let i = 0; i < 400; i++) {
      store.insert({ id: `run-${i}`, taskId: 't', workerId: 'alex', title: `Task ${i} ${'x'.repeat(80)}`, taskType: 'development', capability: 'repo.modify', workspacePath: '/w', sandbox: 'workspace-write' });
    }
    db.close();
    return dataDir;
  }

  /** Scribbles over one page well inside the file: it still opens, and fails where that page is read. */
  function damagePage(dataDir: string, page: number): void {
    const file = path.join(dataDir, 'companion.db');
    expect(fs.statSync(file).size).toBeGreaterThan(4096 * (page + 2));
    const fd = fs.openSync(file, 'r+');
    fs.writeSync(fd, Buffer.alloc(4096, 0xa5), 0, 4096, 4096 * page);
    fs.closeSync(fd);
  }

  const digest = (file: string) => createHash('sha256').update(fs.readFileSync(file)).digest('hex');

  test.each([
    ['a page in the middle is overwritten', (dataDir: string) => damagePage(dataDir, 20)],
    ['the file is not a database at all', (dataDir: string) => fs.writeFileSync(path.join(dataDir, 'companion.db'), 'x'.repeat(8192))],
  ])('%s: moved aside with the time, fresh records, the office told once', (name, damage) => {
    const dataDir = withHistory(`damaged-${name.split(' ')[1]}`);
    damage(dataDir);
    const damagedBytes = digest(path.join(dataDir, 'companion.db'));

    const first = openCompanionDatabase(dataDir, { now: () => MOMENT });
    expect(first.problem).toBe(`Tellaro's records in ${dataDir} were damaged, so Tellaro moved them aside to ${ASIDE} and started with fresh ones.`);
    expect(digest(path.join(dataDir, ASIDE))).toBe(damagedBytes);
    expect(first.db.name).toBe(path.join(dataDir, 'companion.db'));
    expect(executions(first.db)).toBe(0);
    new ExecutionStore({ db: first.db }).insert({ id: 'after', taskId: 't', workerId: 'alex', title: 'Works', taskType: 'development', capability: 'repo.modify', workspacePath: '/w', sandbox: 'workspace-write' });
    first.db.close();

    const second = openCompanionDatabase(dataDir, { now: () => MOMENT });
    expect(second.problem).toBeNull();
    expect(executions(second.db)).toBe(1);
    second.db.close();
  });

  test('sound records are neither moved nor told about', () => {
    const dataDir = withHistory('sound');
    const opened = openCompanionDatabase(dataDir);
    expect(opened.problem).toBeNull();
    expect(executions(opened.db)).toBe(400);
    opened.db.close();
    expect(fs.readdirSync(dataDir).filter((file) => file.includes('damaged'))).toEqual([]);
  });

  test.each([
    ['that names its version', '9.1.0', 'Tellaro 9.1.0'],
    ['from before versions were kept', undefined, 'a newer Tellaro'],
  ])('records of a newer schema %s are not migrated or written, and the office is told which version wrote them', (_name, version, writer) => {
    const dataDir = path.join(root, `newer-${version ?? 'unnamed'}`, 'data');
    const db = openDatabase(dataDir, { appVersion: '0.1.0' });
    const newer = LATEST_SCHEMA_VERSION + 3;
    db.prepare('INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)').run(newer, 'later');
    if (version) db.prepare('UPDATE database_writer SET app_version = ?').run(version);
    else db.exec('DROP TABLE database_writer');
    db.close();
    const before = Object.fromEntries(fs.readdirSync(dataDir).map((file) => [file, digest(path.join(dataDir, file))]));

    const opened = openCompanionDatabase(dataDir);
    expect(opened.problem).toBe(
      `Tellaro's records in ${dataDir} were written by ${writer} (records version ${newer}; this build knows up to ${LATEST_SCHEMA_VERSION}), ` +
        'so this build leaves them untouched; update Tellaro to use them. Tasks still run, but what happens now is not kept after Tellaro quits.',
    );
    expect(opened.db.memory).toBe(true);
    expect(executions(opened.db)).toBe(0);
    opened.db.close();
    expect(() => openDatabase(dataDir)).toThrow(NewerSchemaError);
    expect(Object.fromEntries(fs.readdirSync(dataDir).map((file) => [file, digest(path.join(dataDir, file))]))).toEqual(before);
  });

  test('each start keeps the version that opened the records', () => {
    const dataDir = path.join(root, 'writer', 'data');
    openDatabase(dataDir, { appVersion: '0.2.28' }).close();
    const db = openDatabase(dataDir, { appVersion: '0.3.0' });
    expect(db.prepare('SELECT app_version FROM database_writer').all()).toEqual([{ app_version: '0.3.0' }]);
    db.close();
  });
});
