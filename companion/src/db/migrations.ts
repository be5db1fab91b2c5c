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
    version: 4,
    // Workstation tools per workspace folder, and the Git lanes (worktrees) the companion made.
    sql: `
      CREATE TABLE workspace_tools (
        workspace_key TEXT NOT NULL,
        tool_id TEXT NOT NULL,
        kind TEXT NOT NULL,
        installed INTEGER NOT NULL,
        allowed_worker_ids TEXT NOT NULL,
        installed_workstation_ids TEXT NOT NULL,
        server_json TEXT,
        updated_at TEXT NOT NULL,
        PRIMARY KEY (workspace_key, tool_id)
      );

      CREATE TABLE git_lanes (
        id TEXT PRIMARY KEY,
        repository_path TEXT NOT NULL,
        repository_key TEXT NOT NULL,
        worktree_path TEXT NOT NULL UNIQUE,
        branch_name TEXT NOT NULL,
        title TEXT NOT NULL,
        worker_id TEXT NOT NULL,
        created_at TEXT NOT NULL
      );
      CREATE INDEX git_lanes_by_repository ON git_lanes (repository_key);
    `,
  },
];
