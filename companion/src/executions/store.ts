import type { Db } from '../db/database.js';

export type ExecutionStatus = 'running' | 'completed' | 'failed' | 'interrupted';

export interface ExecutionRecord {
  id: string;
  taskId: string | null;
  workerId: string | null;
  title: string;
  taskType: string | null;
  capability: string | null;
  workspacePath: string;
  sandbox: string;
  status: ExecutionStatus;
  outcomeMessage: string | null;
  result: string | null;
  threadId: string | null;
  runMark: string | null;
  /** The execution this follow-up continues. */
  continuesId: string | null;
  /** Tokens the turn used, as Codex reported them. */
  tokens: number | null;
  createdAt: string;
  finishedAt: string | null;
}

interface ExecutionRow {
  id: string;
  task_id: string | null;
  worker_id: string | null;
  title: string;
  task_type: string | null;
  capability: string | null;
  workspace_path: string;
  sandbox: string;
  status: ExecutionStatus;
  outcome_message: string | null;
  result: string | null;
  thread_id: string | null;
  run_mark: string | null;
  continues_id: string | null;
  tokens: number | null;
  created_at: string;
  finished_at: string | null;
}

/** Durable record of every execution and how it ended. */
export class ExecutionStore {
  private readonly db: Db;

  constructor(options: { db: Db }) {
    this.db = options.db;
  }

  /** Run marks of the executions still recorded as running: at start-up, those a stopped companion left. */
  leftoverRunMarks(): string[] {
    const rows = this.db.prepare(`SELECT run_mark FROM executions WHERE status = 'running'`).all() as Array<{ run_mark: string | null }>;
    return rows.flatMap((row) => (row.run_mark ? [row.run_mark] : []));
  }

  /** At start-up: executions still recorded as running were cut off when the companion last stopped. */
  interruptLeftovers(): void {
    this.db
      .prepare(
        `UPDATE executions SET status = 'interrupted', outcome_message = 'The companion stopped during this execution.',
         finished_at = ? WHERE status = 'running'`,
      )
      .run(new Date().toISOString());
  }

  exists(id: string): boolean {
    return this.db.prepare('SELECT 1 FROM executions WHERE id = ?').get(id) !== undefined;
  }

  insert(
    record: Omit<ExecutionRecord, 'status' | 'outcomeMessage' | 'result' | 'threadId' | 'runMark' | 'continuesId' | 'tokens' | 'createdAt' | 'finishedAt'> & {
      runMark?: string | null;
      continuesId?: string | null;
    },
  ): void {
    this.db
      .prepare(
        `INSERT INTO executions (id, task_id, worker_id, title, task_type, capability, workspace_path, sandbox, status, run_mark, continues_id, created_at)
         VALUES (@id, @taskId, @workerId, @title, @taskType, @capability, @workspacePath, @sandbox, 'running', @runMark, @continuesId, @createdAt)`,
      )
      .run({ ...record, runMark: record.runMark ?? null, continuesId: record.continuesId ?? null, createdAt: new Date().toISOString() });
  }

  /** The mark of an app-server this companion started; kept until the next start has ended what it left. */
  noteServerMark(mark: string): void {
    this.db.prepare('INSERT OR IGNORE INTO codex_servers (mark, started_at) VALUES (?, ?)').run(mark, new Date().toISOString());
  }

  /** At start-up: the marks of the app-servers the last companion started, forgotten once read. */
  takeServerMarks(): string[] {
    const rows = this.db.prepare('SELECT mark FROM codex_servers').all() as Array<{ mark: string }>;
    this.db.prepare('DELETE FROM codex_servers').run();
    return rows.map((row) => row.mark);
  }

  setThread(id: string, threadId: string): void {
    this.db.prepare('UPDATE executions SET thread_id = ? WHERE id = ?').run(threadId, id);
  }

  /** Records how a running execution ended; the first ending recorded stands. */
  finish(id: string, outcome: { status: ExecutionStatus; message: string; result: string | null; tokens: number | null }): void {
    this.db
      .prepare(`UPDATE executions SET status = ?, outcome_message = ?, result = ?, tokens = ?, finished_at = ? WHERE id = ? AND status = 'running'`)
      .run(outcome.status, outcome.message, outcome.result, outcome.tokens, new Date().toISOString(), id);
  }

  get(id: string): ExecutionRecord | undefined {
    const row = this.db.prepare('SELECT * FROM executions WHERE id = ?').get(id) as ExecutionRow | undefined;
    if (!row) return undefined;
    return {
      id: row.id,
      taskId: row.task_id,
      workerId: row.worker_id,
      title: row.title,
      taskType: row.task_type,
      capability: row.capability,
      workspacePath: row.workspace_path,
      sandbox: row.sandbox,
      status: row.status,
      outcomeMessage: row.outcome_message,
      result: row.result,
      threadId: row.thread_id,
      runMark: row.run_mark,
      continuesId: row.continues_id,
      tokens: row.tokens,
      createdAt: row.created_at,
      finishedAt: row.finished_at,
    };
  }
}
