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
  created_at: string;
  finished_at: string | null;
}

/** Durable record of every execution and how it ended. */
export class ExecutionStore {
  private readonly db: Db;

  constructor(options: { db: Db }) {
    this.db = options.db;
    // Executions that were running when the companion last stopped did not finish.
    this.db.prepare(
      `UPDATE executions SET status = 'interrupted', outcome_message = 'The companion stopped during this execution.',
       finished_at = ? WHERE status = 'running'`,
    ).run(new Date().toISOString());
  }

  exists(id: string): boolean {
    return this.db.prepare('SELECT 1 FROM executions WHERE id = ?').get(id) !== undefined;
  }

  insert(record: Omit<ExecutionRecord, 'status' | 'outcomeMessage' | 'result' | 'threadId' | 'createdAt' | 'finishedAt'>): void {
    this.db
      .prepare(
        `INSERT INTO executions (id, task_id, worker_id, title, task_type, capability, workspace_path, sandbox, status, created_at)
         VALUES (@id, @taskId, @workerId, @title, @taskType, @capability, @workspacePath, @sandbox, 'running', @createdAt)`,
      )
      .run({ ...record, createdAt: new Date().toISOString() });
  }

  setThread(id: string, threadId: string): void {
    this.db.prepare('UPDATE executions SET thread_id = ? WHERE id = ?').run(threadId, id);
  }

  finish(id: string, status: ExecutionStatus, outcomeMessage: string, result: string | null): void {
    this.db
      .prepare('UPDATE executions SET status = ?, outcome_message = ?, result = ?, finished_at = ? WHERE id = ?')
      .run(status, outcomeMessage, result, new Date().toISOString(), id);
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
      createdAt: row.created_at,
      finishedAt: row.finished_at,
    };
  }
}
