/** Schema changes in order; a version once shipped is never edited, only followed. */
export const MIGRATIONS: Array<{ version: number; sql: string }> = [
  {
    version: 1,
    sql: `
      CREATE TABLE executions (
        id TEXT PRIMARY KEY,
        task_id TEXT,
        worker_id TEXT,
        title TEXT NOT NULL,
        task_type TEXT,
        capability TEXT,
        workspace_path TEXT NOT NULL,
        sandbox TEXT NOT NULL,
        status TEXT NOT NULL,
        outcome_message TEXT,
        result TEXT,
        thread_id TEXT,
        created_at TEXT NOT NULL,
        finished_at TEXT
      );
      CREATE INDEX executions_by_status ON executions (status);

      CREATE TABLE captures (
        id TEXT PRIMARY KEY,
        kind TEXT NOT NULL,
        options_json TEXT NOT NULL,
        status TEXT NOT NULL,
        path TEXT,
        error TEXT,
        metadata_json TEXT,
        created_at TEXT NOT NULL,
        finished_at TEXT
      );
      CREATE INDEX captures_by_status ON captures (status);
    `,
  },
  {
    version: 2,
    // The environment mark every process of a run carries, so a companion
    // that starts after a crash can end what the last one left running.
    sql: 'ALTER TABLE executions ADD COLUMN run_mark TEXT;',
  },
  {
    version: 5,
    // The managed office: what command plans made of it, the revision the view
    // compares, and every applied plan with what undoing it takes.
    sql: `
      CREATE TABLE office_meta (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        revision INTEGER NOT NULL,
        runtimes_version INTEGER NOT NULL
      );
      INSERT INTO office_meta (id, revision, runtimes_version) VALUES (1, 0, 0);
      CREATE TABLE office_profile (key TEXT PRIMARY KEY, value TEXT NOT NULL);
      CREATE TABLE office_workers (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        role TEXT NOT NULL,
        purpose TEXT,
        color TEXT,
        aliases_json TEXT NOT NULL DEFAULT '[]'
      );
      CREATE TABLE office_workstations (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        type TEXT NOT NULL,
        purpose TEXT,
        color TEXT,
        assigned_worker_id TEXT
      );
      CREATE TABLE office_assignments (worker_id TEXT PRIMARY KEY, workstation_id TEXT NOT NULL);
      CREATE TABLE office_tool_assignments (
        tool_id TEXT NOT NULL,
        workstation_id TEXT NOT NULL,
        worker_id TEXT NOT NULL,
        workspace_path TEXT NOT NULL,
        PRIMARY KEY (tool_id, workstation_id)
      );
      CREATE TABLE office_runtimes (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        status TEXT NOT NULL,
        version TEXT,
        project_path TEXT,
        updated_at TEXT NOT NULL
      );
      CREATE TABLE office_plans (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        source TEXT NOT NULL,
        applied_at TEXT NOT NULL,
        actions_json TEXT NOT NULL,
        result_json TEXT NOT NULL,
        inverse_json TEXT NOT NULL,
        revision INTEGER NOT NULL,
        undone_at TEXT,
        undone_revision INTEGER
      );
    `,
  },
];
