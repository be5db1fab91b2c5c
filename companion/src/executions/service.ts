import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import type { FastifyBaseLogger } from 'fastify';
import type { CompanionConfig } from '../config.js';
import type { Db } from '../db/database.js';
import { runMarkEntry, RUN_MARK_VARIABLE } from '../codex/app-server-client.js';
import { endRunsNow } from '../codex/process-tree.js';
import type { JsonValue } from '../codex/protocol/serde_json/JsonValue.js';
import type { RateLimitSnapshot } from '../codex/protocol/v2/index.js';
import { WarmCodex } from '../codex/warm-codex.js';
import { HttpError } from '../http/errors.js';
import { DEFAULT_LIMITS } from '../limits.js';
import type { ExecutionEvent, SandboxMode } from '@tellaro/protocol/execution-events';
import type { ExecutionRequestBody } from '@tellaro/protocol/execution-request';
import { singleLine } from '@tellaro/protocol/single-line';
import { VERDICT_OUTPUT_SCHEMA } from '@tellaro/protocol/verdict';
import { Execution, type Outcome } from './execution.js';
import { composePrompt } from './prompt.js';
import { sandboxFor } from './sandbox.js';
import { SpareThreads, threadStartParams } from './spare-threads.js';
import { ExecutionStore, type ExecutionRecord } from './store.js';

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
      taskTools?: (workspace: string, workerId: string | undefined) => { promptLines: string[]; threadConfig: Record<string, JsonValue> };
      /** Configuration every office thread gets on top (the office's own MCP server). */
      officeThreadConfig?: (workspace: string) => Promise<Record<string, JsonValue>>;
      /** The account's rate-limit windows, whenever Codex reports them. */
      onRateLimits?: (snapshot: RateLimitSnapshot) => void;
    },
  ) {
    this.store = new ExecutionStore({ db: deps.db });
    this.endLeftovers();
    this.codex = new WarmCodex({
      entrypoint: deps.config.codexEntrypoint,
      cwd: deps.config.workspace,
      env: deps.env ?? process.env,
      onRateLimits: deps.onRateLimits,
      onStart: (serverMark) => this.record('record the mark of a new Codex app-server', () => this.store.noteServerMark(serverMark)),
    });
    this.spares = new SpareThreads({ codex: this.codex });
  }

  /** The one app-server every turn runs in. */
  readonly codex: WarmCodex;
  private readonly spares: SpareThreads;
  /** How to start the spare that follows each fresh task, once it completed. */
  private readonly spareStarts = new WeakMap<Execution, () => void>();


  /**
   * What a companion that crashed left running is ended before this one
   * serves: each such run's processes carry its mark, kept in the database.
   */
  private endLeftovers(): void {
    let marks: string[] = [];
    this.record('find the executions the last companion left running', () => {
      marks = [...this.store.leftoverRunMarks(), ...this.store.takeServerMarks()];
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
    const continued = request.continuesExecutionId === undefined ? undefined : this.continued(request.continuesExecutionId);
    let workspace: string;
    if (continued) {
      if (!isDirectory(continued.workspacePath)) {
        throw new HttpError(409, `The workspace folder ${continued.workspacePath} of the task this replies to no longer exists.`);
      }
      workspace = continued.workspacePath;
    } else if (request.workspacePath !== undefined && request.workspacePath.trim() !== '') {
      if (!isDirectory(request.workspacePath)) {
        throw new HttpError(400, `The workspace folder ${request.workspacePath} does not exist.`);
      }
      workspace = path.resolve(request.workspacePath);
    } else {
      workspace = this.deps.config.workspace;
      fs.mkdirSync(workspace, { recursive: true, mode: 0o700 });
    }
    const sandbox = continued ? (continued.sandbox as SandboxMode) : sandboxFor(request.capability);
    const tools = this.deps.taskTools?.(workspace, request.workerId) ?? { promptLines: [], threadConfig: {} };
    const threadConfig = async (mark: string) => ({
      ...tools.threadConfig,
      ...(await this.deps.officeThreadConfig?.(workspace)),
      [`shell_environment_policy.set.${RUN_MARK_VARIABLE}`]: mark,
    });
    const spareKey = continued ? null : SpareThreads.key(workspace, sandbox, tools.threadConfig);
    const spare = spareKey === null ? undefined : this.spares.take(spareKey);
    // A thread keeps the mark it was started with while Codex holds it loaded, so its turns share it.
    const runMark = continued?.runMark ?? spare?.runMark ?? randomUUID();
    const execution = new Execution({
      plan: {
        id,
        title,
        prompt: continued ? (request.description?.trim() || title) : composePrompt(request, workspace, sandbox, tools.promptLines),
        workspace,
        sandbox,
        entrypoint: this.deps.config.codexEntrypoint,
        codex: this.codex,
        modelRetryLimitMs: this.deps.config.modelRetryLimitMs,
        runMark,
        turnStallMs: this.deps.config.turnStallMs,
        threadConfig: () => threadConfig(runMark),
        threadId: continued?.threadId ?? null,
        spareThread: spare?.thread,
        ...(request.resultFormat === 'verdict' ? { outputSchema: VERDICT_OUTPUT_SCHEMA } : {}),
      },
      emit,
    });
    try {
      this.store.insert({
        id,
        taskId: request.taskId ?? null,
        workerId: request.workerId ?? continued?.workerId ?? null,
        title,
        taskType: request.taskType ?? continued?.taskType ?? null,
        capability: request.capability ?? continued?.capability ?? null,
        workspacePath: workspace,
        sandbox,
        runMark,
        continuesId: continued?.id ?? null,
      });
    } catch (error) {
      // A task that is never run would hold its spare loaded for good.
      if (spare) this.spares.giveBack(spare);
      throw error;
    }
    execution.onThread = (threadId) => this.record('record the Codex thread of an execution', () => this.store.setThread(id, threadId));
    if (spareKey !== null) {
      this.spareStarts.set(execution, () =>
        this.spares.prepare(spareKey, async (mark) => {
          const client = await this.codex.client();
          const { thread } = await client.request('thread/start', threadStartParams(workspace, sandbox, await threadConfig(mark)));
          return { client, threadId: thread.id };
        }),
      );
    }
    this.remember(execution);
    return execution;
  }

  /** The finished execution a follow-up continues; throws HttpError when it cannot be continued. */
  private continued(executionId: string): ExecutionRecord & { threadId: string } {
    const earlier = this.store.get(executionId);
    if (!earlier) throw new HttpError(404, `There is no execution ${executionId} to reply to.`);
    if (earlier.status === 'running') throw new HttpError(409, `Execution ${executionId} is still running; reply once it has finished.`);
    if (!earlier.threadId) throw new HttpError(409, `Execution ${executionId} never reached Codex, so there is no conversation to continue.`);
    // Codex runs one turn of a thread at a time.
    if (this.running().some((live) => live.thread === earlier.threadId)) {
      throw new HttpError(409, 'Another reply to this conversation is still running; send this one once it has finished.');
    }
    return { ...earlier, threadId: earlier.threadId };
  }

  /** Runs a prepared execution to its end; the outcome is also recorded. */
  async run(execution: Execution): Promise<Outcome> {
    const outcome = await execution.run();
    // Once a turn is done, the worker's next brief of the same kind finds its thread started.
    const startSpare = this.spareStarts.get(execution);
    this.spareStarts.delete(execution);
    if (outcome.status === 'completed') startSpare?.();
    this.record('record how an execution ended', () =>
      this.store.finish(execution.plan.id, outcome),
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
        this.store.finish(execution.plan.id, outcome),
      );
    }
    this.spares.close();
    this.codex.endNow();
    return live.length;
  }

  async shutdown(): Promise<void> {
    const live = [...this.executions.values()].filter((e): e is Execution => e instanceof Execution && !e.finished);
    await Promise.all(live.map((e) => e.abort()));
    this.spares.close();
    await this.codex.close();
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
