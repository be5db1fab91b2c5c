import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import type { FastifyBaseLogger } from 'fastify';
import type { CompanionConfig } from '../config.js';
import type { Db } from '../db/database.js';
import { HttpError } from '../http/errors.js';
import type { ExecutionEvent } from '@tellaro/protocol/execution-events';
import type { ExecutionRequestBody } from '@tellaro/protocol/execution-request';
import { Execution } from './execution.js';
import { composePrompt } from './prompt.js';
import { sandboxFor } from './sandbox.js';
import { ExecutionStore } from './store.js';

const KEEP_FINISHED = 500;

/** What stays of an execution once it ended: enough to answer a late approval with 409. */
interface EndedExecution {
  finished: true;
  approvals: Execution['approvals'];
}

function isDirectory(folder: string): boolean {
  try {
    return fs.statSync(folder).isDirectory();
  } catch {
    return false;
  }
}

/** Starts executions, keeps the live and recent ones, and routes approval answers to them. */
export class ExecutionService {
  readonly store: ExecutionStore;
  private readonly executions = new Map<string, Execution | EndedExecution>();

  constructor(
    private readonly deps: { config: CompanionConfig; db: Db; log: FastifyBaseLogger; env?: NodeJS.ProcessEnv },
  ) {
    this.store = new ExecutionStore({ db: deps.db });
  }

  /** Validates the request against the file system and our records; throws HttpError. */
  prepare(request: ExecutionRequestBody, emit: (event: ExecutionEvent) => void): Execution {
    const id = request.executionId ?? randomUUID();
    if (this.executions.has(id) || this.store.exists(id)) {
      throw new HttpError(409, `Execution ${id} already exists.`);
    }
    let workspace: string;
    if (request.workspacePath !== undefined && request.workspacePath.trim() !== '') {
      if (!isDirectory(request.workspacePath)) {
        throw new HttpError(400, `The workspace folder ${request.workspacePath} does not exist.`);
      }
      workspace = path.resolve(request.workspacePath);
    } else {
      workspace = this.deps.config.workspace;
      fs.mkdirSync(workspace, { recursive: true });
    }
    const sandbox = sandboxFor(request.capability);
    const execution = new Execution({
      plan: {
        id,
        title: request.title,
        prompt: composePrompt(request, workspace, sandbox),
        workspace,
        sandbox,
        entrypoint: this.deps.config.codexEntrypoint,
        env: this.deps.env ?? process.env,
        modelRetryLimitMs: this.deps.config.modelRetryLimitMs,
      },
      emit,
    });
    this.store.insert({
      id,
      taskId: request.taskId ?? null,
      workerId: request.workerId ?? null,
      title: request.title,
      taskType: request.taskType ?? null,
      capability: request.capability ?? null,
      workspacePath: workspace,
      sandbox,
    });
    execution.onThread = (threadId) => this.store.setThread(id, threadId);
    this.remember(execution);
    return execution;
  }

  async run(execution: Execution): Promise<void> {
    const outcome = await execution.run();
    this.store.finish(execution.plan.id, outcome.status, outcome.message, outcome.result);
    // Drop the prompt and the process handles; keep only the answered or closed approvals.
    this.executions.set(execution.plan.id, { finished: true, approvals: execution.approvals });
    this.deps.log.info({ executionId: execution.plan.id, status: outcome.status }, 'execution ended');
  }

  answer(executionId: string, approvalId: string, approved: boolean): void {
    const execution = this.executions.get(executionId);
    if (!execution) {
      if (this.store.exists(executionId)) throw new HttpError(404, `Execution ${executionId} has no approval ${approvalId}.`);
      throw new HttpError(404, `There is no execution ${executionId}.`);
    }
    const approval = execution.approvals.get(approvalId);
    if (!approval) throw new HttpError(404, `Execution ${executionId} has no approval ${approvalId}.`);
    if (approval.state === 'answered') throw new HttpError(409, `Approval ${approvalId} has already been answered.`);
    if (approval.state === 'closed' || !(execution instanceof Execution)) {
      throw new HttpError(409, `Approval ${approvalId} can no longer be answered: the execution has ended.`);
    }
    execution.answer(approval, approved);
  }

  async shutdown(): Promise<void> {
    const live = [...this.executions.values()].filter((e): e is Execution => e instanceof Execution && !e.finished);
    await Promise.all(live.map((e) => e.abort()));
  }

  private remember(execution: Execution): void {
    this.executions.set(execution.plan.id, execution);
    if (this.executions.size <= KEEP_FINISHED) return;
    for (const [id, old] of this.executions) {
      if (this.executions.size <= KEEP_FINISHED) break;
      if (old.finished) this.executions.delete(id);
    }
  }
}
