import type { GitLane } from '@tellaro/protocol/git-lanes';
import type { Db } from '../db/database.js';

interface LaneRow {
  id: string;
  repository_path: string;
  worktree_path: string;
  branch_name: string;
  title: string;
  worker_id: string;
  created_at: string;
  base_branch: string | null;
}

const toLane = (row: LaneRow): GitLane => ({
  id: row.id,
  repositoryPath: row.repository_path,
  worktreePath: row.worktree_path,
  branchName: row.branch_name,
  title: row.title,
  workerId: row.worker_id,
  createdAt: row.created_at,
  ...(row.base_branch ? { baseBranch: row.base_branch } : {}),
});

/** The lanes the companion created, kept across restarts. */
export class LaneStore {
  private readonly db: Db;

  constructor(options: { db: Db }) {
    this.db = options.db;
  }

  /** `repositoryKey` is the repository's real path, so two spellings of one folder share their lanes. */
  insert(lane: GitLane, repositoryKey: string): void {
    this.db
      .prepare(
        `INSERT INTO git_lanes (id, repository_path, repository_key, worktree_path, branch_name, title, worker_id, created_at, base_branch)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(
        lane.id,
        lane.repositoryPath,
        repositoryKey,
        lane.worktreePath,
        lane.branchName,
        lane.title,
        lane.workerId,
        lane.createdAt,
        lane.baseBranch ?? null,
      );
  }

  delete(id: string): void {
    this.db.prepare('DELETE FROM git_lanes WHERE id = ?').run(id);
  }

  /** The digest of the setup script the user approved for this repository, if any. */
  approvedSetup(repositoryKey: string): string | undefined {
    const row = this.db.prepare('SELECT script_digest FROM git_setup_approvals WHERE repository_key = ?').get(repositoryKey) as
      | { script_digest: string }
      | undefined;
    return row?.script_digest;
  }

  approveSetup(repositoryKey: string, digest: string): void {
    this.db
      .prepare(
        `INSERT INTO git_setup_approvals (repository_key, script_digest, approved_at) VALUES (?, ?, ?)
         ON CONFLICT (repository_key) DO UPDATE SET script_digest = excluded.script_digest, approved_at = excluded.approved_at`,
      )
      .run(repositoryKey, digest, new Date().toISOString());
  }

  get(id: string): GitLane | undefined {
    const row = this.db.prepare('SELECT * FROM git_lanes WHERE id = ?').get(id) as LaneRow | undefined;
    return row && toLane(row);
  }

  all(): GitLane[] {
    return (this.db.prepare('SELECT * FROM git_lanes ORDER BY created_at, id').all() as LaneRow[]).map(toLane);
  }

  /** The lane whose worktree is this folder, if any. */
  byWorktree(worktreePath: string): GitLane | undefined {
    const row = this.db.prepare('SELECT * FROM git_lanes WHERE worktree_path = ?').get(worktreePath) as LaneRow | undefined;
    return row && toLane(row);
  }

  repositoryKeyOf(id: string): string | undefined {
    return (this.db.prepare('SELECT repository_key FROM git_lanes WHERE id = ?').get(id) as { repository_key: string } | undefined)
      ?.repository_key;
  }
}
