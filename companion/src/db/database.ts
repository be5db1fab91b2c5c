import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';
import { MIGRATIONS } from './migrations.js';
import { storageFault } from './storage-faults.js';

export type Db = Database.Database;

/** Opens (creating on first start) the companion's database in WAL mode and migrates it. */
export function openDatabase(dataDir: string): Db {
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const db = new Database(path.join(dataDir, 'companion.db'));
  db.pragma('journal_mode = WAL');
  db.pragma('synchronous = NORMAL');
  db.pragma('foreign_keys = ON');
  db.pragma('busy_timeout = 2000');
  migrate(db);
  return db;
}

export interface CompanionDatabase {
  db: Db;
  /** Set when the database on disk could not be opened and an in-memory one stands in: the sentence for the user. */
  problem: string | null;
}

const FAULT_WORDS = {
  full: 'the disk is full',
  'read-only': 'the folder is read-only',
  busy: 'another program holds it locked',
  unusable: 'it could not be read or written',
} as const;

/**
 * The companion's database. When the disk refuses it (full, read-only,
 * damaged), an in-memory database stands in so the office keeps working, and
 * the problem is told in one sentence rather than the companion failing to
 * start again every few seconds.
 */
export function openCompanionDatabase(dataDir: string): CompanionDatabase {
  try {
    return { db: openDatabase(dataDir), problem: null };
  } catch (error) {
    let fault = storageFault(error);
    if (!fault) throw error;
    // SQLite says only that it cannot open the file; the folder says why.
    if (fault === 'unusable' && !writable(dataDir)) fault = 'read-only';
    const db = new Database(':memory:');
    migrate(db);
    return {
      db,
      problem:
        `Tellaro could not open its records in ${dataDir} because ${FAULT_WORDS[fault]}. ` +
        'Tasks still run, but what happens now is not kept after Tellaro quits.',
    };
  }
}

function writable(folder: string): boolean {
  try {
    fs.accessSync(folder, fs.constants.W_OK);
    return true;
  } catch {
    return false;
  }
}

export function migrate(db: Db): void {
  db.exec('CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)');
  const done = new Set(
    (db.prepare('SELECT version FROM schema_migrations').all() as Array<{ version: number }>).map((row) => row.version),
  );
  for (const migration of MIGRATIONS) {
    if (done.has(migration.version)) continue;
    db.transaction(() => {
      db.exec(migration.sql);
      db.prepare('INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)').run(
        migration.version,
        new Date().toISOString(),
      );
    })();
  }
}
