import type { ExecutionEvent, SandboxMode } from '@tellaro/protocol/execution-events';
import { runMarkEntry, RpcError, type AppServerClient } from '../codex/app-server-client.js';
import { endMarked, endRunsNow } from '../codex/process-tree.js';
import type { JsonValue } from '../codex/protocol/serde_json/JsonValue.js';
import type { ThreadListener, WarmCodex } from '../codex/warm-codex.js';
import { TurnTokens } from './turn-tokens.js';
import type { RequestId, ServerNotification, ServerRequest } from '../codex/protocol/index.js';
import type { ThreadResumeParams, ToolRequestUserInputResponse } from '../codex/protocol/v2/index.js';
import { TurnEventMapper } from './event-mapper.js';
import { threadStartParams, type OpenThread } from './spare-threads.js';
import { approvalMessage, approvalResponse, newApproval, type ApprovalRequest, type PendingApproval } from './approvals.js';
import { describeExit, describeSpawnError, describeTurnError } from './codex-errors.js';
import { stallMessage, StallWatch, TOOL_ITEM_TYPES } from './stall-watch.js';
import { changedFiles, snapshotWorkspace, type Snapshot } from './workspace-snapshot.js';

export interface ExecutionPlan {
  id: string;
  title: string;
  prompt: string;
  workspace: string;
  sandbox: SandboxMode;
  /** The Codex command, named in the sentence when it cannot be started. */
  entrypoint: string;
  /** The shared app-server whose thread runs this turn. */
  codex: WarmCodex;
  /** Codex retries an unreachable model without end; after this long the task fails. */
  modelRetryLimitMs: number;
  /** Inherited by every command of the turn, so Stop finds exactly those, even after they left their parent. */
  runMark: string;
  /** A turn whose model shows no progress for this long fails, rather than holding its worker for ever. */
  turnStallMs: number;
  /** Configuration of this task's thread (the MCP servers of the worker and of the office). */
  threadConfig?: () => Promise<Record<string, JsonValue>>;
  /** A follow-up continues this Codex thread, resumed from Codex's own session store when it is not loaded. */
  threadId?: string | null;
  /** A thread started ahead for a task like this one, whose config carries `runMark`. */
  spareThread?: Promise<OpenThread>;
  /** JSON Schema the turn's final answer must follow (a check's verdict). */
  outputSchema?: object;
}

export type Outcome = { status: 'completed' | 'failed' | 'interrupted'; message: string; result: string | null; tokens: number | null };

/** The MCP server id the installer registers for the office. */
const OFFICE_MCP_SERVER = 'quorvane_manager';
const INTERRUPTED = 'The task was interrupted.';

function withTimeout<T>(promise: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: NodeJS.Timeout;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise<T>((_, reject) => {
      timer = setTimeout(() => reject(new Error(message)), ms);
    }),
  ]);
}

/**
 * One office task run as one Codex turn on a thread of the shared
 * app-server. Streams execution events through `emit`; `abort` interrupts
 * the turn and ends the processes it started, and nothing else.
 */
export class Execution {
  readonly plan: ExecutionPlan;
  readonly approvals = new Map<string, PendingApproval>();
  private readonly emit: (event: ExecutionEvent) => void;
  private client: AppServerClient | null = null;
  private threadId: string | null = null;
  private turnId: string | null = null;
  private aborted = false;
  private abortWaiters: Array<() => void> = [];
  private outcome: Outcome | null = null;
  private stall: StallWatch | null = null;
  private readonly tokens = new TurnTokens();
  /** Rejects once the run is aborted, so no wait on Codex outlasts a Stop. */
  private readonly stopped: Promise<never>;
  private stop: (reason: Error) => void = () => {};
  finished = false;
  onThread: (threadId: string) => void = () => {};

  constructor(options: { plan: ExecutionPlan; emit: (event: ExecutionEvent) => void }) {
    this.plan = options.plan;
    this.emit = options.emit;
    this.stopped = new Promise<never>((_, reject) => {
      this.stop = reject;
    });
    this.stopped.catch(() => {});
  }

  private untilStopped<T>(promise: Promise<T>): Promise<T> {
    return Promise.race([promise, this.stopped]);
  }

  async run(): Promise<Outcome> {
    const { id, workspace, sandbox } = this.plan;
    if (this.aborted) return this.finish({ status: 'interrupted', message: INTERRUPTED, result: null });
    this.emit({ type: 'started', executionId: id, message: `Codex started “${this.plan.title}”`, sandbox, workspacePath: workspace });
    // Read while the thread starts; Codex cannot touch the workspace before the turn starts.
    const snapshotBefore: Promise<Snapshot> | null = sandbox === 'workspace-write' ? snapshotWorkspace(workspace) : null;
    const mapper = new TurnEventMapper({ executionId: id, workspace, emit: this.emit });

    let retrying: NodeJS.Timeout | null = null;
    let gaveUp: string | null = null;
    let ended: AppServerClient | null = null;
    let wake: () => void = () => {};
    const turnDone = new Promise<void>((resolve) => {
      wake = resolve;
      this.abortWaiters.push(resolve);
    });
    this.stall = new StallWatch({
      ms: this.plan.turnStallMs,
      onStall: () => {
        gaveUp = stallMessage(this.plan.turnStallMs);
        void this.interruptAndEnd().then(wake);
      },
    });
    const listener: ThreadListener = {
      notification: (notification) => {
        mapper.handle(notification);
        this.noteProgress(notification);
        // A resumed thread hears its earlier turns' usage too; only this turn's counts.
        if (notification.method === 'thread/tokenUsage/updated' && notification.params.turnId === this.turnId) {
          this.tokens.update(notification.params.tokenUsage);
        }
        if (notification.method === 'turn/completed') wake();
        if (notification.method === 'error' && notification.params.willRetry && !retrying) {
          const { error } = notification.params;
          retrying = setTimeout(() => {
            gaveUp = describeTurnError({ ...error, codexErrorInfo: error.codexErrorInfo ?? { httpConnectionFailed: { httpStatusCode: null } } });
            void this.interruptAndEnd().then(wake);
          }, this.plan.modelRetryLimitMs);
        } else if (notification.method.startsWith('item/') && retrying) {
          clearTimeout(retrying);
          retrying = null;
        }
      },
      request: (request) => {
        this.stall?.progress();
        this.onServerRequest(request);
      },
      exit: (client) => {
        ended = client;
        wake();
      },
    };

    let client: AppServerClient | null = null;
    let before: Snapshot | null = null;
    try {
      const opening = this.openThread();
      const opened = await this.untilStopped(opening).catch((error: unknown) => {
        // Stopped while Codex opened the thread: nobody will run a turn on it.
        if (this.aborted) void opening.then(({ client, threadId }) => this.plan.codex.release(client, threadId), () => {});
        throw error;
      });
      client = opened.client;
      this.client = client;
      this.threadId = opened.threadId;
      this.plan.codex.join(client, opened.threadId, listener);
      this.onThread(opened.threadId);
      if (this.aborted) return this.finish({ status: 'interrupted', message: INTERRUPTED, result: null });
      before = snapshotBefore && (await snapshotBefore);
      this.stall.progress();
      const turnStart = client.request('turn/start', {
        threadId: opened.threadId,
        input: [{ type: 'text', text: this.plan.prompt, text_elements: [] }],
        ...(this.plan.outputSchema ? { outputSchema: this.plan.outputSchema as JsonValue } : {}),
      });
      // A Stop while Codex was starting the turn still interrupts it once it is known.
      void turnStart.then(
        ({ turn }) => {
          this.turnId = turn.id;
          if (this.aborted) void this.interruptAndEnd();
        },
        () => {},
      );
      await this.untilStopped(turnStart);
      await turnDone;
    } catch (error) {
      if (!this.aborted) return this.finish({ status: 'failed', message: this.startFailure(client ?? this.client, error), result: null });
    }

    if (retrying) clearTimeout(retrying);
    this.stall.stop();
    if (this.aborted) return this.finish({ status: 'interrupted', message: INTERRUPTED, result: null });
    if (gaveUp) return this.finish({ status: 'failed', message: gaveUp, result: null });
    if (!mapper.outcome) {
      const dead = ended ?? client;
      return this.finish({ status: 'failed', message: describeExit(dead?.exitCode ?? null, dead?.exitSignal ?? null, dead?.stderr ?? ''), result: null });
    }
    if (before) {
      for (const change of changedFiles(before, await snapshotWorkspace(workspace))) mapper.reportArtifact(change.path, change.kind);
    }
    if (mapper.outcome.status === 'failed') return this.finish({ status: 'failed', message: mapper.outcome.message, result: null });
    const result = mapper.lastMessage || null;
    if (result) this.emit({ type: 'result', executionId: id, message: result });
    return this.finish({ status: 'completed', message: 'Codex finished the task', result });
  }

  /** The spare thread started for this task when it is still good, else one Codex opens now. */
  private async openThread(): Promise<OpenThread> {
    const spare = this.plan.spareThread && (await this.plan.spareThread.catch(() => null));
    if (spare && !spare.client.exited) return spare;
    const client = await this.plan.codex.client();
    // Named in the sentence should the thread not start.
    this.client = client;
    const params = threadStartParams(this.plan.workspace, this.plan.sandbox, (await this.plan.threadConfig?.()) ?? null);
    const { thread } = this.plan.threadId ? await this.resume(client, this.plan.threadId, params) : await client.request('thread/start', params);
    return { client, threadId: thread.id };
  }

  /**
   * Codex refuses to resume a thread while it unloads one let go of moments
   * ago (a reply sent as its task ends); that refusal is asked again once
   * the thread has unloaded.
   */
  private async resume(client: AppServerClient, threadId: string, threadParams: Omit<ThreadResumeParams, 'threadId'>) {
    const ask = () => client.request('thread/resume', { ...threadParams, threadId, excludeTurns: true });
    const unloading = this.plan.codex.unloading(threadId);
    try {
      return await ask();
    } catch (error) {
      if (!unloading || !(error instanceof RpcError)) throw error;
      await this.untilStopped(unloading);
      return ask();
    }
  }

  /** The thread this turn runs on: the one it continues, or the one Codex started for it. */
  get thread(): string | null {
    return this.threadId ?? this.plan.threadId ?? null;
  }

  /** Interrupts the turn and ends everything it started. Safe to call more than once. */
  async abort(): Promise<void> {
    if (this.aborted || this.finished) return;
    this.aborted = true;
    this.stop(new Error(INTERRUPTED));
    this.closeApprovals();
    await this.interruptAndEnd();
    this.abortWaiters.splice(0).forEach((wake) => wake());
  }

  /**
   * Ends the run at once, for a companion that is exiting: every process of
   * the turn is killed synchronously and the outcome is settled as interrupted.
   */
  endNow(message: string): Outcome {
    if (this.outcome) return this.outcome;
    this.aborted = true;
    this.stop(new Error(message));
    endRunsNow({ groups: [], marks: [runMarkEntry(this.plan.runMark)] });
    this.abortWaiters.splice(0).forEach((wake) => wake());
    return this.finish({ status: 'interrupted', message, result: null });
  }

  private async interruptAndEnd(): Promise<void> {
    const client = this.client;
    if (client && this.threadId && this.turnId && !client.exited) {
      await withTimeout(client.request('turn/interrupt', { threadId: this.threadId, turnId: this.turnId }), 1500, 'interrupt timed out').catch(() => {});
    }
    await endMarked(runMarkEntry(this.plan.runMark));
  }

  /**
   * The thread goes back to Codex once its turn ended and its outcome was
   * sent: the server stops sending its events here, and what the turn left
   * running (a command in the background) ends.
   */
  private release(): void {
    const { threadId, client } = this;
    if (threadId && client) this.plan.codex.release(client, threadId);
    else if (threadId) this.plan.codex.leave(threadId);
    setImmediate(() => void endMarked(runMarkEntry(this.plan.runMark)));
  }

  /** Answers a pending approval; the caller has checked that it is pending. */
  answer(approval: PendingApproval, approved: boolean): void {
    approval.state = 'answered';
    this.stall?.release(`approval:${approval.approvalId}`);
    this.client?.respond(approval.request.id, approvalResponse(approval.request, approved));
    this.emit({
      type: 'progress',
      executionId: this.plan.id,
      message: approved ? 'Approval granted; Codex continues' : 'Approval rejected; Codex continues without it',
    });
  }

  /** Every request Codex may send gets an answer, or Codex would wait for ever. */
  private onServerRequest(request: ServerRequest): void {
    switch (request.method) {
      case 'mcpServer/elicitation/request':
        if (request.params.serverName === OFFICE_MCP_SERVER) {
          // The office's own server only reports to the office and photographs it: nothing to ask the user.
          this.client?.respond(request.id, approvalResponse(request, true));
        } else {
          this.askUser(request);
        }
        return;
      case 'item/commandExecution/requestApproval':
      case 'item/fileChange/requestApproval':
      case 'item/permissions/requestApproval':
      case 'execCommandApproval':
      case 'applyPatchApproval':
        this.askUser(request);
        return;
      case 'item/tool/requestUserInput':
        // Nobody can type an answer into an office task; Codex carries on without one.
        this.client?.respond(request.id, { answers: {} } satisfies ToolRequestUserInputResponse);
        return;
      case 'item/tool/call':
      case 'account/chatgptAuthTokens/refresh':
      case 'attestation/generate':
        this.refuse(request);
        return;
      default:
        // A request a newer Codex added: the compiler flags it here once the types are regenerated.
        request satisfies never;
        this.refuse(request);
    }
  }

  /** Every notification is a sign of life; tool work holds the stall clock until it completes. */
  private noteProgress(notification: ServerNotification): void {
    const stall = this.stall;
    if (!stall) return;
    if (notification.method === 'item/started' && TOOL_ITEM_TYPES.has(notification.params.item.type)) {
      stall.hold(`item:${notification.params.item.id}`);
    } else if (notification.method === 'item/completed' && TOOL_ITEM_TYPES.has(notification.params.item.type)) {
      stall.release(`item:${notification.params.item.id}`);
    } else {
      stall.progress();
    }
  }

  private askUser(request: ApprovalRequest): void {
    const approval = newApproval(request);
    this.approvals.set(approval.approvalId, approval);
    // The user may be away for a while: waiting for them is no stall.
    this.stall?.hold(`approval:${approval.approvalId}`);
    this.emit({
      type: 'approval',
      executionId: this.plan.id,
      approvalId: approval.approvalId,
      kind: request.method,
      message: approvalMessage(request),
    });
  }

  private refuse(request: { id: RequestId; method: string }): void {
    this.client?.respondError(request.id, `The office does not support ${request.method}.`);
  }

  private startFailure(client: AppServerClient | null, error: unknown): string {
    client ??= this.plan.codex.lastFailed;
    if (!client) return error instanceof Error ? error.message : String(error);
    if (client.spawnError) return describeSpawnError(this.plan.entrypoint, client.spawnError);
    if (error instanceof RpcError) return `Codex refused to start the task: ${error.message}`;
    if (client.exited) return describeExit(client.exitCode, client.exitSignal, client.stderr);
    return error instanceof Error ? error.message : String(error);
  }

  private closeApprovals(): void {
    for (const approval of this.approvals.values()) if (approval.state === 'pending') approval.state = 'closed';
  }

  /** The first outcome stands; a run ended from outside still unwinds through here. */
  private finish(ending: Omit<Outcome, 'tokens'>): Outcome {
    if (this.outcome) return this.outcome;
    const outcome: Outcome = { ...ending, tokens: this.tokens.used };
    this.outcome = outcome;
    this.finished = true;
    this.stall?.stop();
    this.closeApprovals();
    if (outcome.status === 'completed') {
      this.emit({ type: 'completed', executionId: this.plan.id, message: outcome.message, ...(outcome.tokens === null ? {} : { tokens: outcome.tokens }) });
    } else this.emit({ type: 'error', executionId: this.plan.id, message: outcome.message });
    this.release();
    return outcome;
  }
}
