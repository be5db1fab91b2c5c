import { randomUUID } from 'node:crypto';
import type { SandboxMode } from '@tellaro/protocol/execution-events';
import type { AppServerClient } from '../codex/app-server-client.js';
import type { JsonValue } from '../codex/protocol/serde_json/JsonValue.js';
import type { WarmCodex } from '../codex/warm-codex.js';

/** A Codex thread opened on the shared app-server. */
export interface OpenThread {
  client: AppServerClient;
  threadId: string;
}

/** A thread started before the brief that uses it, with the process mark its config carries. */
export interface SpareThread {
  runMark: string;
  thread: Promise<OpenThread>;
}

/** What every office thread is started with; only the folder, sandbox and config differ. */
export function threadStartParams(workspace: string, sandbox: SandboxMode, config: Record<string, JsonValue> | null) {
  return { cwd: workspace, sandbox, approvalPolicy: 'on-request' as const, config };
}

export interface SpareThreadsOptions {
  codex: WarmCodex;
  /** Spares kept at once; the oldest goes when one more is wanted. */
  max?: number;
  /** A spare nobody took in this long is given back, so its MCP servers end. */
  idleMs?: number;
}

/**
 * Starting a thread costs Codex most of a trivial turn (its configuration is
 * read and the thread's MCP servers are started and waited for), so after a
 * turn the next thread of the same folder, sandbox and tools is started
 * ahead: a worker's next brief finds it ready. The key names everything a
 * thread is started with except its one-use parts (the relay's ticket and
 * the process mark), so a taken spare is exactly the thread the task would
 * have started.
 */
export class SpareThreads {
  private readonly spares = new Map<string, SpareThread & { timer: NodeJS.Timeout }>();
  private readonly codex: WarmCodex;
  private readonly max: number;
  private readonly idleMs: number;
  private closed = false;

  constructor({ codex, max = 4, idleMs = 5 * 60_000 }: SpareThreadsOptions) {
    this.codex = codex;
    this.max = max;
    this.idleMs = idleMs;
  }

  static key(workspace: string, sandbox: SandboxMode, tools: Record<string, JsonValue>): string {
    return JSON.stringify([workspace, sandbox, Object.entries(tools).sort(([a], [b]) => a.localeCompare(b))]);
  }

  /** The spare for `key`, now the caller's; undefined when there is none. */
  take(key: string): SpareThread | undefined {
    const spare = this.spares.get(key);
    if (!spare) return undefined;
    this.spares.delete(key);
    clearTimeout(spare.timer);
    return { runMark: spare.runMark, thread: spare.thread };
  }

  /** Starts a spare for `key` unless one is there; `start` opens the thread with the mark it is given. */
  prepare(key: string, start: (runMark: string) => Promise<OpenThread>): void {
    if (this.closed || this.spares.has(key)) return;
    if (this.spares.size >= this.max) this.drop(this.spares.keys().next().value!);
    const runMark = randomUUID();
    const thread = start(runMark);
    const timer = setTimeout(() => this.drop(key), this.idleMs);
    timer.unref();
    const spare = { runMark, thread, timer };
    this.spares.set(key, spare);
    // A spare that could not start is simply not there; the task starts its own thread and reports why.
    thread.catch(() => {
      if (this.spares.get(key) === spare) this.take(key);
    });
  }

  /** Gives a spare back to Codex, which unloads it. */
  giveBack(spare: SpareThread): void {
    spare.thread.then(({ client, threadId }) => this.codex.release(client, threadId), () => {});
  }

  /** No new spares; those kept go with the app-server that holds them. */
  close(): void {
    this.closed = true;
    for (const key of [...this.spares.keys()]) this.drop(key);
  }

  private drop(key: string): void {
    const spare = this.take(key);
    if (spare) this.giveBack(spare);
  }
}
