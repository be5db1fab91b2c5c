import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { EventEmitter } from 'node:events';
import readline from 'node:readline';
import type { ClientNotification, ClientRequest, InitializeResponse, RequestId, ServerNotification, ServerRequest } from './protocol/index.js';
import type {
  CancelLoginAccountResponse,
  GetAccountRateLimitsResponse,
  GetAccountResponse,
  LoginAccountResponse,
  LogoutAccountResponse,
  ThreadStartResponse,
  TurnInterruptResponse,
  TurnStartResponse,
} from './protocol/v2/index.js';
import { endRunsNow, killTree, processesWithEnvironment } from './process-tree.js';

/** The replies to the requests the companion sends, by method. */
export interface ClientResponses {
  initialize: InitializeResponse;
  'thread/start': ThreadStartResponse;
  'turn/start': TurnStartResponse;
  'turn/interrupt': TurnInterruptResponse;
  'account/read': GetAccountResponse;
  'account/rateLimits/read': GetAccountRateLimitsResponse;
  'account/login/start': LoginAccountResponse;
  'account/login/cancel': CancelLoginAccountResponse;
  'account/logout': LogoutAccountResponse;
}
export type ClientMethod = keyof ClientResponses;
export type ParamsOf<M extends ClientRequest['method']> = Extract<ClientRequest, { method: M }>['params'];

/** One line Codex wrote: a reply to us, a notification, or a request of its own. */
interface RpcMessage {
  id?: RequestId;
  method?: string;
  params?: unknown;
  result?: unknown;
  error?: { code: number; message: string; data?: unknown };
}

export interface AppServerOptions {
  entrypoint: string;
  cwd: string;
  env?: NodeJS.ProcessEnv;
  /** The value of QUORVANE_CODEX_RUN that everything of this run inherits; random when not given. */
  runMark?: string;
  /** Options after `app-server`, such as `-c` configuration overrides. */
  configArgs?: string[];
}

export const RUN_MARK_VARIABLE = 'QUORVANE_CODEX_RUN';

/** The environment entry that marks every process of one run. */
export const runMarkEntry = (runMark: string) => `${RUN_MARK_VARIABLE}=${runMark}`;

interface AppServerEvents {
  notification: [notification: ServerNotification];
  request: [request: ServerRequest];
  exit: [code: number | null, signal: NodeJS.Signals | null, stderrTail: string];
}

/** Codex's own JSON-RPC error, kept apart from transport failures. */
export class RpcError extends Error {
  readonly method: string;
  readonly code: number;

  constructor(options: { method: string; code: number; message: string }) {
    super(options.message);
    this.method = options.method;
    this.code = options.code;
  }
}

interface Waiter {
  method: string;
  resolve: (result: unknown) => void;
  reject: (error: Error) => void;
}

/**
 * One `codex app-server` child speaking JSON-RPC over stdio. Emits
 * 'notification' and 'request' (server-to-client requests such as approvals)
 * typed by the protocol of the installed Codex, and 'exit'.
 */
export class AppServerClient extends EventEmitter<AppServerEvents> {
  private readonly child: ChildProcessWithoutNullStreams;
  private nextId = 1;
  private readonly pending = new Map<number, Waiter>();
  private stderrTail = '';
  exited = false;
  exitCode: number | null = null;
  exitSignal: NodeJS.Signals | null = null;
  spawnError: NodeJS.ErrnoException | null = null;
  /** Inherited by everything this Codex starts, so what escapes its process tree can still be found. */
  private readonly runMark: string;

  constructor(options: AppServerOptions) {
    super();
    const markValue = options.runMark ?? randomUUID();
    this.runMark = runMarkEntry(markValue);
    const env = { ...(options.env ?? process.env) };
    // A backtrace setting changes Codex's error output; keep it predictable.
    delete env.RUST_BACKTRACE;
    env[RUN_MARK_VARIABLE] = markValue;
    this.child = spawn(options.entrypoint, ['app-server', ...(options.configArgs ?? [])], {
      cwd: options.cwd,
      env,
      stdio: ['pipe', 'pipe', 'pipe'],
      // Its own process group, so what it leaves behind can be ended as a group too.
      detached: true,
    });
    this.child.on('error', (error) => {
      this.spawnError = error;
      this.finish(null, null);
    });
    this.child.stdin.on('error', () => {});
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => this.onLine(line));
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (text: string) => {
      this.stderrTail = (this.stderrTail + text).slice(-4000);
    });
    this.child.on('exit', (code, sig) => this.finish(code, sig));
  }

  get pid(): number | undefined {
    return this.child.pid;
  }

  get stderr(): string {
    return this.stderrTail;
  }

  request<M extends ClientMethod>(method: M, params: ParamsOf<M>): Promise<ClientResponses[M]> {
    if (this.exited) return Promise.reject(new Error('Codex is not running.'));
    const id = this.nextId++;
    return new Promise<ClientResponses[M]>((resolve, reject) => {
      // The reply's shape is the installed Codex's word for this method.
      this.pending.set(id, { method, resolve: (result) => resolve(result as ClientResponses[M]), reject });
      this.write({ jsonrpc: '2.0', id, method, params });
    });
  }

  notify(notification: ClientNotification): void {
    this.write({ jsonrpc: '2.0', ...notification });
  }

  respond(id: RequestId, result: unknown): void {
    this.write({ jsonrpc: '2.0', id, result });
  }

  respondError(id: RequestId, message: string): void {
    this.write({ jsonrpc: '2.0', id, error: { code: -32000, message } });
  }

  /** Ends the child and every process it started; resolves when they are gone. */
  async kill(): Promise<void> {
    const pid = this.child.pid;
    if (pid === undefined) return;
    await killTree(pid, this.exited ? 0 : undefined);
    // Children of an app-server that already died are no longer its descendants; the group still finds them.
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {
      // no such group left
    }
    // Commands that moved to a session of their own outlive both; they still carry the run's mark.
    for (const left of processesWithEnvironment(this.runMark)) {
      try {
        process.kill(left, 'SIGKILL');
      } catch {
        // already gone
      }
    }
  }

  /** Ends the child and everything it started at once, without a grace period; synchronous. */
  killNow(): void {
    const pid = this.child.pid;
    if (pid === undefined) return;
    endRunsNow({ groups: [pid], marks: [this.runMark] });
  }

  private write(message: object): void {
    if (this.exited || !this.child.stdin.writable) return;
    this.child.stdin.write(`${JSON.stringify(message)}\n`);
  }

  private onLine(line: string): void {
    if (!line.trim()) return;
    let message: RpcMessage;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (typeof message !== 'object' || message === null) return;
    // What Codex sends is described by the protocol types generated from the installed version.
    if (message.method !== undefined && message.id !== undefined) {
      this.emit('request', message as ServerRequest);
    } else if (message.method !== undefined) {
      this.emit('notification', message as ServerNotification);
    } else if (message.id !== undefined) {
      const waiter = this.pending.get(Number(message.id));
      if (!waiter) return;
      this.pending.delete(Number(message.id));
      if (message.error) waiter.reject(new RpcError({ method: waiter.method, code: message.error.code, message: message.error.message }));
      else waiter.resolve(message.result);
    }
  }

  private finish(code: number | null, sig: NodeJS.Signals | null): void {
    if (this.exited) return;
    this.exited = true;
    this.exitCode = code;
    this.exitSignal = sig;
    const reason = this.spawnError ?? new Error(`Codex exited with ${code ?? sig}.`);
    for (const waiter of this.pending.values()) waiter.reject(reason);
    this.pending.clear();
    this.emit('exit', code, sig, this.stderrTail);
  }
}
