import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import type { FastifyBaseLogger } from 'fastify';
import type { CompanionConfig } from '../config.js';
import type { Db } from '../db/database.js';
import { runMarkEntry } from '../codex/app-server-client.js';
import { endRunsNow } from '../codex/process-tree.js';
import { HttpError } from '../http/errors.js';
import { DEFAULT_LIMITS } from '../limits.js';
import type { ExecutionEvent } from '@tellaro/protocol/execution-events';
import type { ExecutionRequestBody } from '@tellaro/protocol/execution-request';
import { singleLine } from '@tellaro/protocol/single-line';
import { VERDICT_OUTPUT_SCHEMA } from '@tellaro/protocol/verdict';
import { Execution, type Outcome } from './execution.js';
import { composePrompt } from './prompt.js';
import { sandboxFor } from './sandbox.js';
import { ExecutionStore } from './store.js';
import { OFFICE_TASK_VARIABLE } from '../office-commands/runtimes.js';

const KEEP_FINISHED = 500;
const COMPANION_STOPPED = 'The companion stopped during this execution.';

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
    private readonly deps: {
      config: CompanionConfig;
      db: Db;
      log: FastifyBaseLogger;
      env?: NodeJS.ProcessEnv;
      /** Turns running at once; one more is refused until one ends. */
      maxRunning?: number;
      /** The workspace tools a task of this worker gets: a prompt note and Codex overrides. */
      taskTools?: (workspace: string, workerId: string | undefined) => { promptLines: string[]; codexArgs: string[] };
    },
  ) {
    this.store = new ExecutionStore({ db: deps.db });
    this.endLeftovers();
  }

  /**
   * What a companion that crashed left running is ended before this one
   * serves: each such run's processes carry its mark, kept in the database.
   */
  private endLeftovers(): void {
    let marks: string[] = [];
    this.record('find the executions the last companion left running', () => {
      marks = this.store.leftoverRunMarks();
    });
    if (marks.length) {
      endRunsNow({ groups: [], marks: marks.map(runMarkEntry) });
      this.deps.log.warn({ executions: marks.length }, 'ended what executions cut off by the last companion left running');
    }
    this.record('record the executions the last companion left running as interrupted', () => this.store.interruptLeftovers());
  }

  /** Validates the request against the file system and our records; throws HttpError. */
  prepare(request: ExecutionRequestBody, emit: (event: ExecutionEvent) => void): Execution {
    const id = request.executionId ?? randomUUID();
    const title = singleLine(request.title);
    if (!title) throw new HttpError(400, 'A task needs a title with something other than blanks.');
    if (this.executions.has(id) || this.store.exists(id)) {
      throw new HttpError(409, `Execution ${id} already exists.`);
    }
    const running = this.running().length;
    const maxRunning = this.deps.maxRunning ?? DEFAULT_LIMITS.runningExecutions;
    if (running >= maxRunning) {
      throw new HttpError(
        429,
        `${running} tasks are already running, the most the companion runs at once; wait for one to finish or stop one, then try again.`,
      );
    }
    let workspace: string;
    if (request.workspacePath !== undefined && request.workspacePath.trim() !== '') {
      if (!isDirectory(request.workspacePath)) {
        throw new HttpError(400, `The workspace folder ${request.workspacePath} does not exist.`);
      }
      workspace = path.resolve(request.workspacePath);
    } else {
      workspace = this.deps.config.workspace;
      fs.mkdirSync(workspace, { recursive: true, mode: 0o700 });
    }
    const sandbox = sandboxFor(request.capability);
    const runMark = randomUUID();
    const tools = this.deps.taskTools?.(workspace, request.workerId) ?? { promptLines: [], codexArgs: [] };
    const execution = new Execution({
      plan: {
        id,
        title,
        prompt: composePrompt(request, workspace, sandbox, tools.promptLines),
        workspace,
        sandbox,
        entrypoint: this.deps.config.codexEntrypoint,
        env: this.deps.env ?? process.env,
        modelRetryLimitMs: this.deps.config.modelRetryLimitMs,
        runMark,
        turnStallMs: this.deps.config.turnStallMs,
        // The office's MCP server in an office task is the office's own, not a runtime the user connected.
        configArgs: [...tools.codexArgs, '-c', `mcp_servers.quorvane_manager.env.${OFFICE_TASK_VARIABLE}="1"`],
        ...(request.resultFormat === 'verdict' ? { outputSchema: VERDICT_OUTPUT_SCHEMA } : {}),
      },
      emit,
    });
    this.store.insert({
      id,
      taskId: request.taskId ?? null,
      workerId: request.workerId ?? null,
      title,
      taskType: request.taskType ?? null,
      capability: request.capability ?? null,
      workspacePath: workspace,
      sandbox,
      runMark,
    });
    execution.onThread = (threadId) => this.record('record the Codex thread of an execution', () => this.store.setThread(id, threadId));
    this.remember(execution);
    return execution;
  }

  /** Runs a prepared execution to its end; the outcome is also recorded. */
  async run(execution: Execution): Promise<Outcome> {
    const outcome = await execution.run();
    this.record('record how an execution ended', () =>
      this.store.finish(execution.plan.id, outcome.status, outcome.message, outcome.result),
    );
    // Drop the prompt and the process handles; keep only the answered or closed approvals.
    this.executions.set(execution.plan.id, { finished: true, approvals: execution.approvals });
    this.deps.log.info({ executionId: execution.plan.id, status: outcome.status }, 'execution ended');
    return outcome;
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

  /**
   * For a companion that is exiting, whatever the reason: every live run's
   * processes are killed at once and the runs recorded as interrupted.
   * Synchronous, so it also works in the process's last moments.
   */
  endAllNow(): number {
    const live = [...this.executions.values()].filter((e): e is Execution => e instanceof Execution && !e.finished);
    for (const execution of live) {
      const outcome = execution.endNow(COMPANION_STOPPED);
      this.record('record an execution ended by the companion stopping', () =>
        this.store.finish(execution.plan.id, outcome.status, outcome.message, outcome.result),
      );
    }
    return live.length;
  }

  async shutdown(): Promise<void> {
    const live = [...this.executions.values()].filter((e): e is Execution => e instanceof Execution && !e.finished);
    await Promise.all(live.map((e) => e.abort()));
  }

  /** Bookkeeping that cannot be written (a full disk) is logged; the run itself goes on. */
  private record(what: string, write: () => void): void {
    try {
      write();
    } catch (error) {
      this.deps.log.error({ err: error }, `could not ${what}`);
    }
  }

  private running(): Execution[] {
    return [...this.executions.values()].filter((e): e is Execution => e instanceof Execution && !e.finished);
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
