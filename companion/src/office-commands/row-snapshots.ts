import type { Db } from '../db/database.js';

/** The managed-office tables a plan can change, each with the columns that identify a row. */
export const SNAPSHOT_TABLES = {
  office_profile: ['key'],
  office_workers: ['id'],
  office_workstations: ['id'],
  office_assignments: ['worker_id'],
  office_tool_assignments: ['tool_id', 'workstation_id'],
} as const;
export type SnapshotTable = keyof typeof SNAPSHOT_TABLES;

/** One row as it was before a plan first touched it; `row` null when it did not exist. */
export interface RowSnapshot {
  table: SnapshotTable;
  key: Record<string, string>;
  /** Every column, with `rowid` kept so a restored row returns to its place in list order. */
  row: Record<string, unknown> | null;
}

const where = (table: SnapshotTable) => SNAPSHOT_TABLES[table].map((column) => `${column} = @${column}`).join(' AND ');

/**
 * Remembers rows before a plan changes them, the first time each is touched,
 * so undoing the plan can put every one back exactly. Table and column names
 * come from the table list above, never from a plan.
 */
export class RowSnapshots {
  private readonly db: Db;
  private readonly taken = new Map<string, RowSnapshot>();

  constructor(options: { db: Db }) {
    this.db = options.db;
  }

  remember(table: SnapshotTable, key: Record<string, string>): void {
    const id = `${table}:${JSON.stringify(key)}`;
    if (this.taken.has(id)) return;
    const row = this.db.prepare(`SELECT rowid AS rowid, * FROM ${table} WHERE ${where(table)}`).get(key) as Record<string, unknown> | undefined;
    this.taken.set(id, { table, key, row: row ?? null });
  }

  list(): RowSnapshot[] {
    return [...this.taken.values()];
  }
}

/** Puts every remembered row back as it was: deletes what did not exist, rewrites what did. */
export function restoreSnapshots(db: Db, snapshots: readonly RowSnapshot[]): void {
  for (const { table, key, row } of [...snapshots].reverse()) {
    if (!(table in SNAPSHOT_TABLES)) throw new Error(`An undo record names the unknown table ${table}.`);
    db.prepare(`DELETE FROM ${table} WHERE ${where(table)}`).run(key);
    if (!row) continue;
    const columns = Object.keys(row).filter((column) => /^[a-z_]+$/.test(column));
    db.prepare(`INSERT INTO ${table} (${columns.join(', ')}) VALUES (${columns.map((c) => `@${c}`).join(', ')})`).run(row);
  }
}
