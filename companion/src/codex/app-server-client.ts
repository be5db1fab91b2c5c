import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { EventEmitter } from 'node:events';
import readline from 'node:readline';
import { killTree } from './process-tree.js';

export interface RpcMessage {
  id?: number | string;
  method?: string;
  params?: any;
  result?: any;
  error?: { code: number; message: string; data?: unknown };
}

export interface AppServerOptions {
  entrypoint: string;
  cwd: string;
  env?: NodeJS.ProcessEnv;
}

/** Codex's own JSON-RPC error, kept apart from transport failures. */
export class RpcError extends Error {
  constructor(
    readonly method: string,
    readonly code: number,
    message: string,
  ) {
    super(message);
  }
}

/**
 * One `codex app-server` child speaking JSON-RPC over stdio. Emits
 * 'notification' (method, params), 'request' (id, method, params) for
 * server-to-client requests such as approvals, 'line' for every line read,
 * and 'exit' (code, signal, stderrTail).
 */
export class AppServerClient extends EventEmitter {
  private readonly child: ChildProcessWithoutNullStreams;
  private nextId = 1;
  private readonly pending = new Map<number, { method: string; resolve: (v: any) => void; reject: (e: Error) => void }>();
  private stderrTail = '';
  exited = false;
  exitCode: number | null = null;
  exitSignal: NodeJS.Signals | null = null;
  spawnError: Error | null = null;

  constructor(options: AppServerOptions) {
    super();
    const env = { ...(options.env ?? process.env) };
    // A backtrace setting changes Codex's error output; keep it predictable.
    delete env.RUST_BACKTRACE;
    this.child = spawn(options.entrypoint, ['app-server'], {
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

  request<T = any>(method: string, params: unknown): Promise<T> {
    if (this.exited) return Promise.reject(new Error('Codex is not running.'));
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { method, resolve, reject });
      this.write({ jsonrpc: '2.0', id, method, params });
    });
  }

  notify(method: string, params?: unknown): void {
    this.write(params === undefined ? { jsonrpc: '2.0', method } : { jsonrpc: '2.0', method, params });
  }

  respond(id: number | string, result: unknown): void {
    this.write({ jsonrpc: '2.0', id, result });
  }

  respondError(id: number | string, message: string): void {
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
    this.emit('line', message);
    if (message.method !== undefined && message.id !== undefined) {
      this.emit('request', message.id, message.method, message.params);
    } else if (message.method !== undefined) {
      this.emit('notification', message.method, message.params);
    } else if (message.id !== undefined) {
      const waiter = this.pending.get(Number(message.id));
      if (!waiter) return;
      this.pending.delete(Number(message.id));
      if (message.error) waiter.reject(new RpcError(waiter.method, message.error.code, message.error.message));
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
