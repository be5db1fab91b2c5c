import type { RuntimeConnection, RuntimeReport } from '@tellaro/protocol/office-commands';
import { singleLine } from '@tellaro/protocol/single-line';
import type { Db } from '../db/database.js';

/** Sessions that ended are kept only up to this many; the Overview shows only those connected. */
const KEEP_DISCONNECTED = 20;

/** Set for the office's MCP server inside the office's own tasks: that server reports no runtime. */
export const OFFICE_TASK_VARIABLE = 'QUORVANE_OFFICE_TASK';

interface RuntimeRow {
  id: string;
  name: string;
  status: RuntimeConnection['status'];
  version: string | null;
  project_path: string | null;
}

/**
 * The runtimes (Codex sessions) connected to the office. They are not part of
 * a plan's revision, but every change that the office would show moves the
 * state's tag, so a poll notices it.
 */
export class RuntimeConnections {
  private readonly db: Db;

  constructor(options: { db: Db }) {
    this.db = options.db;
  }

  /** The runtimes connected now: a session that ended leaves the list at once. */
  list(): RuntimeConnection[] {
    return (this.db.prepare(`SELECT * FROM office_runtimes WHERE status = 'connected' ORDER BY rowid`).all() as RuntimeRow[]).map((row) => ({
      id: row.id,
      name: row.name,
      status: row.status,
      ...(row.version ? { version: row.version } : {}),
      ...(row.project_path ? { projectPath: row.project_path } : {}),
    }));
  }

  /**
   * At start: sessions recorded as connected by an earlier companion told it
   * nothing since, and one that ended while it was down could not say so.
   * A live one reports again when it is asked to (register_runtime).
   */
  forgetEarlier(): void {
    const changed = this.db.prepare(`UPDATE office_runtimes SET status = 'disconnected' WHERE status = 'connected'`).run().changes;
    if (changed > 0) this.db.prepare('UPDATE office_meta SET runtimes_version = runtimes_version + 1 WHERE id = 1').run();
  }

  report(runtime: RuntimeReport): void {
    this.db.transaction(() => {
      const before = this.db.prepare('SELECT * FROM office_runtimes WHERE id = ?').get(runtime.id) as RuntimeRow | undefined;
      const row = {
        id: runtime.id,
        name: singleLine(runtime.name) || runtime.id,
        status: runtime.status,
        version: runtime.version ?? null,
        project_path: runtime.projectPath ?? null,
        updated_at: new Date().toISOString(),
      };
      this.db
        .prepare(
          `INSERT INTO office_runtimes (id, name, status, version, project_path, updated_at)
           VALUES (@id, @name, @status, @version, @project_path, @updated_at)
           ON CONFLICT (id) DO UPDATE SET name = excluded.name, status = excluded.status, version = excluded.version,
             project_path = excluded.project_path, updated_at = excluded.updated_at`,
        )
        .run(row);
      const changed =
        !before ||
        before.name !== row.name ||
        before.status !== row.status ||
        before.version !== row.version ||
        before.project_path !== row.project_path;
      const pruned = this.db
        .prepare(
          `DELETE FROM office_runtimes WHERE status = 'disconnected' AND id NOT IN
             (SELECT id FROM office_runtimes WHERE status = 'disconnected' ORDER BY updated_at DESC, rowid DESC LIMIT ?)`,
        )
        .run(KEEP_DISCONNECTED).changes;
      if (changed || pruned > 0) this.db.prepare('UPDATE office_meta SET runtimes_version = runtimes_version + 1 WHERE id = 1').run();
    })();
  }
}
