import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';
import { LATEST_SCHEMA_VERSION, MIGRATIONS } from './migrations.js';
import { storageFault } from './storage-faults.js';

export type Db = Database.Database;

const DATABASE_FILE = 'companion.db';
/** SQLite keeps a WAL database in these files together; they are moved as one. */
const DATABASE_FILES = [DATABASE_FILE, `${DATABASE_FILE}-wal`, `${DATABASE_FILE}-shm`];

/** Records written by a build newer than this one: neither migrated nor written. */
export class NewerSchemaError extends Error {
  constructor(
    readonly schemaVersion: number,
    readonly appVersion: string | undefined,
  ) {
    super(`the records were written with schema version ${schemaVersion}; this build knows up to ${LATEST_SCHEMA_VERSION}`);
  }
}

export interface OpenOptions {
  /** The Tellaro version that opens the records, kept in them for a later, older build to name. */
  appVersion?: string;
}

/**
 * Opens (creating on first start) the companion's database in WAL mode and
 * migrates it. Records of a newer schema are refused before anything is
 * written to them.
 */
export function openDatabase(dataDir: string, options: OpenOptions = {}): Db {
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const db = new Database(path.join(dataDir, DATABASE_FILE));
  try {
    db.pragma('busy_timeout = 2000');
    refuseNewerSchema(db);
    db.pragma('journal_mode = WAL');
    db.pragma('synchronous = NORMAL');
    db.pragma('foreign_keys = ON');
    migrate(db);
    if (options.appVersion) noteWriter(db, options.appVersion);
    return db;
  } catch (error) {
    db.close();
    throw error;
  }
}

/**
 * Keeps the version that opened the records. Only a change is written, and a
 * file that refuses the write is still opened: its requests say what is wrong.
 */
function noteWriter(db: Db, appVersion: string): void {
  if (db.prepare('SELECT app_version FROM database_writer WHERE id = 1').pluck().get() === appVersion) return;
  try {
    db.prepare(
      `INSERT INTO database_writer (id, app_version, written_at) VALUES (1, ?, ?)
       ON CONFLICT (id) DO UPDATE SET app_version = excluded.app_version, written_at = excluded.written_at`,
    ).run(appVersion, new Date().toISOString());
  } catch (error) {
    if (!storageFault(error)) throw error;
  }
}

function tableExists(db: Db, name: string): boolean {
  return db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?").get(name) !== undefined;
}

function refuseNewerSchema(db: Db): void {
  if (!tableExists(db, 'schema_migrations')) return;
  const onDisk = (db.prepare('SELECT MAX(version) FROM schema_migrations').pluck().get() as number | null) ?? 0;
  if (onDisk <= LATEST_SCHEMA_VERSION) return;
  const writer = tableExists(db, 'database_writer')
    ? (db.prepare('SELECT app_version FROM database_writer WHERE id = 1').pluck().get() as string | undefined)
    : undefined;
  throw new NewerSchemaError(onDisk, writer);
}

export interface CompanionDatabase {
  db: Db;
  /** Set when the database on disk could not be used as it was: the sentence for the user. */
  problem: string | null;
}

const FAULT_WORDS = {
  full: 'the disk is full',
  'read-only': 'the folder is read-only',
  busy: 'another program holds it locked',
  unusable: 'it could not be read or written',
} as const;

const NOT_KEPT = 'Tasks still run, but what happens now is not kept after Tellaro quits.';

export interface CompanionDatabaseOptions extends OpenOptions {
  /** The moment in the name of a damaged database moved aside; tests fix it. */
  now?: () => Date;
}

/**
 * The companion's database. A damaged one is moved aside and replaced by a
 * fresh one; when the disk refuses it (full, read-only) or it was written by
 * a newer Tellaro, an in-memory database stands in so the office keeps
 * working. Either way the problem is told in one sentence rather than the
 * companion failing every request, or failing to start every few seconds.
 */
export function openCompanionDatabase(dataDir: string, options: CompanionDatabaseOptions = {}): CompanionDatabase {
  try {
    const movedAside = setAsideIfDamaged(dataDir, options.now ?? (() => new Date()));
    const db = openDatabase(dataDir, options);
    const problem = movedAside
      ? `Tellaro's records in ${dataDir} were damaged, so Tellaro moved them aside to ${movedAside} and started with fresh ones.`
      : null;
    return { db, problem };
  } catch (error) {
    if (error instanceof NewerSchemaError) {
      const writer = error.appVersion ? `Tellaro ${error.appVersion}` : 'a newer Tellaro';
      return {
        db: inMemory(),
        problem:
          `Tellaro's records in ${dataDir} were written by ${writer} (records version ${error.schemaVersion}; this build knows up to ${LATEST_SCHEMA_VERSION}), ` +
          `so this build leaves them untouched; update Tellaro to use them. ${NOT_KEPT}`,
      };
    }
    let fault = storageFault(error);
    if (!fault) throw error;
    // SQLite says only that it cannot open the file; the folder says why.
    if (fault === 'unusable' && !writable(dataDir)) fault = 'read-only';
    return { db: inMemory(), problem: `Tellaro could not open its records in ${dataDir} because ${FAULT_WORDS[fault]}. ${NOT_KEPT}` };
  }
}

function inMemory(): Db {
  const db = new Database(':memory:');
  migrate(db);
  return db;
}

function isDamage(error: unknown): boolean {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'string' && (code.startsWith('SQLITE_CORRUPT') || code === 'SQLITE_NOTADB');
}

/**
 * A database that opens can still be damaged inside, and then fails request
 * after request. It is checked at start (SQLite's quick check) and, when
 * damaged, moved aside under a name with the time; returns that name.
 */
function setAsideIfDamaged(dataDir: string, now: () => Date): string | null {
  const file = path.join(dataDir, DATABASE_FILE);
  if (!fs.existsSync(file)) return null;
  let damaged = false;
  let db: Db | undefined;
  try {
    db = new Database(file, { fileMustExist: true });
    db.pragma('busy_timeout = 2000');
    const rows = db.pragma('quick_check') as Array<{ quick_check: string }>;
    damaged = rows.length !== 1 || rows[0].quick_check !== 'ok';
  } catch (error) {
    // Anything but damage (a locked or read-only file) is met, and told, by the open that follows.
    damaged = isDamage(error);
  } finally {
    db?.close();
  }
  if (!damaged) return null;
  const aside = `${DATABASE_FILE}.damaged-${now().toISOString().replace(/[:.]/g, '-')}`;
  for (const name of DATABASE_FILES) {
    const from = path.join(dataDir, name);
    if (fs.existsSync(from)) fs.renameSync(from, path.join(dataDir, name.replace(DATABASE_FILE, aside)));
  }
  return aside;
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
