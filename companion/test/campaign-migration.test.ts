import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';
import { afterAll, expect, test } from 'vitest';
import { migrate, openDatabase } from '../src/db/database.ts';
import { MIGRATIONS } from '../src/db/migrations.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';

const root = makeTestRoot('campaign-migration');
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

test('a database from before the campaign engine gains its tables and keeps its executions', () => {
  const file = path.join(root, 'old', 'companion.db');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const old = new Database(file);
  old.exec('CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)');
  for (const migration of MIGRATIONS.filter((m) => m.version <= 2)) {
    old.exec(migration.sql);
    old.prepare('INSERT INTO schema_migrations VALUES (?, ?)').run(migration.version, 'then');
  }
  old.prepare(`INSERT INTO executions (id, title, workspace_path, sandbox, status, created_at) VALUES ('e-1', 'Old', '/w', 'read-only', 'completed', 'then')`).run();
  old.close();

  const db = openDatabase(path.dirname(file));
  expect(db.prepare('SELECT id, title FROM executions').all()).toEqual([{ id: 'e-1', title: 'Old' }]);
  const tables = db.prepare(`SELECT name FROM sqlite_master WHERE type = 'table'`).all().map((row: any) => row.name);
  expect(tables).toEqual(expect.arrayContaining(['campaigns', 'campaign_operations', 'milestones', 'connectors', 'deliveries']));
  expect(db.prepare('SELECT version FROM campaign_state_version').get()).toEqual({ version: 0 });
  // Running the migrations again changes nothing, the version row included.
  migrate(db);
  expect(db.prepare('SELECT COUNT(*) AS n FROM campaign_state_version').get()).toEqual({ n: 1 });
  db.close();
});

test('the tables refuse values the engine never writes', () => {
  const db = openDatabase(path.join(root, 'checks'));
  const campaign = (status: string, mode: string) =>
    db
      .prepare(`INSERT INTO campaigns (id, campaign_type, title, objective, status, mode, allow_external_delivery, created_at) VALUES (?, 'software', 't', 'o', ?, ?, 0, 'now')`)
      .run(`${status}-${mode}`, status, mode);
  expect(() => campaign('active', 'approval')).not.toThrow();
  expect(() => campaign('paused', 'approval')).toThrow(/CHECK/);
  expect(() => campaign('active', 'yolo')).toThrow(/CHECK/);
  const operation = (id: string, campaignId: string, status: string) =>
    db
      .prepare(`INSERT INTO campaign_operations (id, campaign_id, worker_id, title, type, stage, status, created_at, updated_at) VALUES (?, ?, 'alex', 't', 'build', 0, ?, 'now', 'now')`)
      .run(id, campaignId, status);
  expect(() => operation('o-1', 'active-approval', 'awaiting_approval')).not.toThrow();
  expect(() => operation('o-2', 'active-approval', 'done')).toThrow(/CHECK/);
  expect(() => operation('o-3', 'no-such-campaign', 'ready')).toThrow(/FOREIGN KEY/);
  db.close();
});
