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
    version: 3,
    // The campaign engine. A connector's URL and headers may carry credentials
    // (a bot token sits in the URL path), so they live in a 0600 file beside
    // the database; the row keeps only what may be shown.
    sql: `
      CREATE TABLE campaigns (
        id TEXT PRIMARY KEY,
        campaign_type TEXT NOT NULL,
        title TEXT NOT NULL,
        objective TEXT NOT NULL,
        status TEXT NOT NULL CHECK (status IN ('active', 'completed', 'cancelled')),
        mode TEXT NOT NULL CHECK (mode IN ('approval', 'draft', 'auto')),
        allow_external_delivery INTEGER NOT NULL CHECK (allow_external_delivery IN (0, 1)),
        workspace_path TEXT,
        created_at TEXT NOT NULL,
        completed_at TEXT
      );
      CREATE INDEX campaigns_by_created ON campaigns (created_at);

      CREATE TABLE campaign_operations (
        id TEXT PRIMARY KEY,
        campaign_id TEXT NOT NULL REFERENCES campaigns (id) ON DELETE CASCADE,
        worker_id TEXT NOT NULL,
        title TEXT NOT NULL,
        type TEXT NOT NULL,
        stage INTEGER NOT NULL,
        status TEXT NOT NULL CHECK (status IN
          ('ready', 'running', 'drafted', 'awaiting_approval', 'approved', 'completed', 'rejected', 'failed')),
        result TEXT,
        error TEXT,
        artifact_path TEXT,
        execution_id TEXT,
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL
      );
      CREATE INDEX campaign_operations_by_campaign ON campaign_operations (campaign_id, stage);
      CREATE INDEX campaign_operations_by_status ON campaign_operations (status);

      CREATE TABLE milestones (
        id TEXT PRIMARY KEY,
        campaign_id TEXT REFERENCES campaigns (id) ON DELETE SET NULL,
        operation_id TEXT REFERENCES campaign_operations (id) ON DELETE SET NULL,
        title TEXT NOT NULL,
        type TEXT NOT NULL DEFAULT 'result',
        source TEXT NOT NULL DEFAULT 'quorvane',
        content TEXT,
        artifact_path TEXT,
        workspace_path TEXT,
        created_at TEXT NOT NULL
      );
      CREATE INDEX milestones_by_created ON milestones (created_at);

      CREATE TABLE connectors (
        id TEXT PRIMARY KEY,
        type TEXT NOT NULL CHECK (type IN ('telegram', 'webhook')),
        name TEXT NOT NULL,
        url_host TEXT NOT NULL,
        method TEXT NOT NULL CHECK (method IN ('POST', 'PUT', 'PATCH')),
        payload_template TEXT NOT NULL,
        secret_file TEXT NOT NULL,
        updated_at TEXT NOT NULL
      );

      CREATE TABLE deliveries (
        id TEXT PRIMARY KEY,
        operation_id TEXT NOT NULL REFERENCES campaign_operations (id) ON DELETE CASCADE,
        connector_id TEXT NOT NULL,
        dry_run INTEGER NOT NULL CHECK (dry_run IN (0, 1)),
        status TEXT NOT NULL CHECK (status IN ('sent', 'checked', 'failed')),
        http_status INTEGER,
        -- One row per attempt: 1, 2, 3 for a send that was retried twice.
        attempt INTEGER NOT NULL,
        error TEXT,
        created_at TEXT NOT NULL
      );
      CREATE INDEX deliveries_by_operation ON deliveries (operation_id);

      -- One row: bumped in the same transaction as every campaign change, so a
      -- poll can answer "unchanged" without reading the lists.
      CREATE TABLE campaign_state_version (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        version INTEGER NOT NULL
      );
      INSERT INTO campaign_state_version (id, version) VALUES (1, 0);
    `,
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
  {
    version: 6,
    // Credentials of outside tools that post events. Only a digest of each
    // token is kept: the token itself is shown once, when it is made.
    sql: `
      CREATE TABLE tool_credentials (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        worker_ids TEXT NOT NULL,
        token_digest BLOB NOT NULL UNIQUE,
        created_at TEXT NOT NULL
      );
    `,
  },
  {
    version: 7,
    // The milestone timeline's own version, so its poll answers 304 while only
    // campaigns change. Triggers bump it for every writer: what the timeline
    // shows of a campaign (title) and an operation (worker) counts too.
    // And a count of changes to earlier campaigns' operations (below).
    sql: `
      ALTER TABLE campaign_state_version ADD COLUMN milestones_version INTEGER NOT NULL DEFAULT 0;
      CREATE TRIGGER milestones_inserted AFTER INSERT ON milestones
        BEGIN UPDATE campaign_state_version SET milestones_version = milestones_version + 1 WHERE id = 1; END;
      CREATE TRIGGER milestones_updated AFTER UPDATE ON milestones
        BEGIN UPDATE campaign_state_version SET milestones_version = milestones_version + 1 WHERE id = 1; END;
      CREATE TRIGGER milestones_deleted AFTER DELETE ON milestones
        BEGIN UPDATE campaign_state_version SET milestones_version = milestones_version + 1 WHERE id = 1; END;
      CREATE TRIGGER milestone_campaign_renamed AFTER UPDATE OF title ON campaigns
        BEGIN UPDATE campaign_state_version SET milestones_version = milestones_version + 1 WHERE id = 1; END;
      CREATE TRIGGER milestone_worker_changed AFTER UPDATE OF worker_id ON campaign_operations
        BEGIN UPDATE campaign_state_version SET milestones_version = milestones_version + 1 WHERE id = 1; END;

      -- Operations of campaigns before the latest change rarely; the state keeps
      -- them serialized until this counts a change to one of them.
      ALTER TABLE campaign_state_version ADD COLUMN history_version INTEGER NOT NULL DEFAULT 0;
      CREATE TRIGGER history_operation_inserted AFTER INSERT ON campaign_operations
        WHEN NEW.campaign_id IS NOT (SELECT id FROM campaigns ORDER BY created_at DESC, rowid DESC LIMIT 1)
        BEGIN UPDATE campaign_state_version SET history_version = history_version + 1 WHERE id = 1; END;
      CREATE TRIGGER history_operation_updated AFTER UPDATE ON campaign_operations
        WHEN NEW.campaign_id IS NOT (SELECT id FROM campaigns ORDER BY created_at DESC, rowid DESC LIMIT 1)
          OR OLD.campaign_id IS NOT (SELECT id FROM campaigns ORDER BY created_at DESC, rowid DESC LIMIT 1)
        BEGIN UPDATE campaign_state_version SET history_version = history_version + 1 WHERE id = 1; END;
      CREATE TRIGGER history_operation_deleted AFTER DELETE ON campaign_operations
        WHEN OLD.campaign_id IS NOT (SELECT id FROM campaigns ORDER BY created_at DESC, rowid DESC LIMIT 1)
        BEGIN UPDATE campaign_state_version SET history_version = history_version + 1 WHERE id = 1; END;
    `,
  },
  {
    version: 8,
    // The campaign state carries the latest campaign's operations only, with
    // figures per campaign. Campaign rows change rarely: a counter bumped by
    // every write to them lets the state keep them (and the earlier
    // campaigns' figures) built between changes. A worker's campaign work is
    // read newest first through its own index.
    sql: `
      ALTER TABLE campaign_state_version ADD COLUMN campaigns_version INTEGER NOT NULL DEFAULT 0;
      CREATE TRIGGER campaigns_inserted AFTER INSERT ON campaigns
        BEGIN UPDATE campaign_state_version SET campaigns_version = campaigns_version + 1 WHERE id = 1; END;
      CREATE TRIGGER campaigns_updated AFTER UPDATE ON campaigns
        BEGIN UPDATE campaign_state_version SET campaigns_version = campaigns_version + 1 WHERE id = 1; END;
      CREATE TRIGGER campaigns_deleted AFTER DELETE ON campaigns
        BEGIN UPDATE campaign_state_version SET campaigns_version = campaigns_version + 1 WHERE id = 1; END;
      CREATE INDEX campaign_operations_by_worker ON campaign_operations (worker_id, created_at);
    `,
  },
  {
    version: 9,
    // A lane remembers the branch it was made from, which merging brings its
    // work back to (older lanes: none; the repository's branch is used). A
    // repository's setup script runs in new lanes only once the user has
    // approved that very script: a changed script asks again.
    sql: `
      ALTER TABLE git_lanes ADD COLUMN base_branch TEXT;
      CREATE TABLE git_setup_approvals (
        repository_key TEXT PRIMARY KEY,
        script_digest TEXT NOT NULL,
        approved_at TEXT NOT NULL
      );
    `,
  },
  {
    version: 10,
    // Which tool credential an outside session belongs to: the first one that
    // named it (the session id's SHA-256). Kept across restarts, since the
    // office keeps its session map while the companion is restarted under it.
    sql: `
      CREATE TABLE external_sessions (
        session_digest BLOB PRIMARY KEY,
        credential_id TEXT NOT NULL,
        claimed_at TEXT NOT NULL
      );
      CREATE INDEX external_sessions_by_credential ON external_sessions (credential_id);
    `,
  },
  {
    version: 11,
    // The Tellaro version that last opened the records, so an older build
    // that finds records newer than it knows can say which version wrote them.
    sql: `
      CREATE TABLE database_writer (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        app_version TEXT NOT NULL,
        written_at TEXT NOT NULL
      );
    `,
  },
];

/** The newest schema this build knows; records of a later one are left as they are. */
export const LATEST_SCHEMA_VERSION = Math.max(...MIGRATIONS.map((migration) => migration.version));
