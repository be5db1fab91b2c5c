import { randomUUID } from 'node:crypto';
import type { ServerNotification, ServerRequest } from './protocol/index.js';
import type { RateLimitSnapshot } from './protocol/v2/index.js';
import { AppServerClient, runMarkEntry } from './app-server-client.js';
import { endRunsNow } from './process-tree.js';

/** What one thread hears of the shared app-server: its own notifications and requests, and the server's end. */
export interface ThreadListener {
  notification(notification: ServerNotification): void;
  request(request: ServerRequest): void;
  /** The app-server ended while the thread was open; `client` is the one that ended. */
  exit(client: AppServerClient): void;
}

export interface WarmCodexOptions {
  entrypoint: string;
  /** The folder the app-server runs in; each thread names its own working folder. */
  cwd: string;
  env?: NodeJS.ProcessEnv;
  /** The account's rate-limit windows, whenever Codex reports them. */
  onRateLimits?: (snapshot: RateLimitSnapshot) => void;
  /** A new app-server was started, with the mark every process of it carries. */
  onStart?: (serverMark: string) => void;
}

const INITIALIZE_TIMEOUT_MS = 60_000;
/**
 * A finished thread is let go of at once and unloads this soon after: its MCP
 * server processes end with it (Codex's own delay is half an hour). A reply
 * later resumes it from Codex's session store. This is the one setting that
 * holds for the whole server rather than a thread, and it is the same for
 * every task.
 */
const THREAD_UNLOAD_DELAY_SECS = 1;
/** How long a resume waits for a let-go thread to unload before it asks anyway. */
const UNLOAD_WAIT_MS = 10_000;

/** The thread a notification or server request belongs to, when it names one. */
function threadOf(message: { params?: unknown }): string | undefined {
  const params = message.params as { threadId?: unknown; conversationId?: unknown } | undefined;
  if (typeof params?.threadId === 'string') return params.threadId;
  if (typeof params?.conversationId === 'string') return params.conversationId;
  return undefined;
}

/**
 * One long-lived `codex app-server` that serves every office turn as a
 * thread. It is started at the first need and kept warm; everything that
 * differs between tasks (working folder, sandbox, approval policy, MCP
 * servers, the mark on a turn's commands) is set per thread, so one process
 * is enough. When it dies, the threads open on it hear so, and the next
 * `client()` starts a new one.
 */
export class WarmCodex {
  private readonly options: WarmCodexOptions;
  private current: { client: AppServerClient; ready: Promise<AppServerClient>; serverMark: string } | null = null;
  private readonly listeners = new Map<string, { client: AppServerClient; listener: ThreadListener }>();
  /** Threads let go of and not yet unloaded: Codex refuses to resume a thread while it closes. */
  private readonly unloadingThreads = new Map<string, { client: AppServerClient; done: () => void; settled: Promise<void> }>();
  private closed = false;
  private latest: AppServerClient | null = null;

  constructor(options: WarmCodexOptions) {
    this.options = options;
  }

  /** The running, initialized app-server; starts one when there is none. */
  client(): Promise<AppServerClient> {
    if (this.closed) return Promise.reject(new Error('The companion is stopping.'));
    if (this.current && !this.current.client.exited) return this.current.ready;
    const serverMark = randomUUID();
    const client = new AppServerClient({
      entrypoint: this.options.entrypoint,
      cwd: this.options.cwd,
      env: this.options.env,
      runMark: serverMark,
      configArgs: ['-c', `thread_unload_delay_secs=${THREAD_UNLOAD_DELAY_SECS}`],
    });
    const ready = this.initialize(client);
    this.current = { client, ready, serverMark };
    this.latest = client;
    // A failed start leaves nothing behind; the next task tries again.
    ready.catch(() => void client.kill());
    client.on('notification', (notification) => this.route(client, notification));
    client.on('request', (request) => this.route(client, request));
    client.on('exit', () => this.ended(client));
    this.options.onStart?.(serverMark);
    return ready;
  }

  /** The app-server started last, once it has ended: why a task could not start. */
  get lastFailed(): AppServerClient | null {
    return this.latest?.exited ? this.latest : null;
  }

  /** Routes what `client` says of `threadId` to `listener`, until `leave`. */
  join(client: AppServerClient, threadId: string, listener: ThreadListener): void {
    this.listeners.set(threadId, { client, listener });
  }

  leave(threadId: string): void {
    this.listeners.delete(threadId);
  }

  /**
   * Gives `threadId` back to Codex: its events stop coming here and Codex
   * unloads it shortly after, which ends what its turn left running.
   */
  release(client: AppServerClient, threadId: string): void {
    this.leave(threadId);
    if (client.exited) return;
    let resolve!: () => void;
    const settled = new Promise<void>((r) => (resolve = r));
    const done = () => {
      clearTimeout(timer);
      if (this.unloadingThreads.get(threadId)?.settled === settled) this.unloadingThreads.delete(threadId);
      resolve();
    };
    const timer = setTimeout(done, UNLOAD_WAIT_MS);
    this.unloadingThreads.set(threadId, { client, done, settled });
    client.request('thread/unsubscribe', { threadId }).then(
      // Only a thread this connection was the last to follow is closed; any other answer means nothing will close.
      ({ status }) => status !== 'unsubscribed' && done(),
      done,
    );
  }

  /** While Codex unloads a thread let go of here: resolves once it has. */
  unloading(threadId: string): Promise<void> | undefined {
    return this.unloadingThreads.get(threadId)?.settled;
  }

  /** Ends the app-server and everything it started at once; synchronous, for a companion that is exiting. */
  endNow(): void {
    this.closed = true;
    const current = this.current;
    if (!current) return;
    current.client.killNow();
    endRunsNow({ groups: [], marks: [runMarkEntry(current.serverMark)] });
  }

  /** Ends the app-server and everything it started; no new one starts afterwards. */
  async close(): Promise<void> {
    this.closed = true;
    await this.current?.client.kill();
  }

  private async initialize(client: AppServerClient): Promise<AppServerClient> {
    let timer: NodeJS.Timeout | undefined;
    try {
      await Promise.race([
        client.request('initialize', { clientInfo: { name: 'tellaro_companion', title: 'Tellaro', version: '1' }, capabilities: null }),
        new Promise((_, reject) => {
          timer = setTimeout(() => reject(new Error('Codex did not answer within a minute of starting.')), INITIALIZE_TIMEOUT_MS);
        }),
      ]);
    } finally {
      clearTimeout(timer);
    }
    client.notify({ method: 'initialized' });
    return client;
  }

  private route(client: AppServerClient, message: ServerNotification | ServerRequest): void {
    if (message.method === 'account/rateLimits/updated' && 'params' in message) {
      this.options.onRateLimits?.(message.params.rateLimits);
      return;
    }
    const threadId = threadOf(message);
    if (message.method === 'thread/closed' && threadId !== undefined) this.unloadingThreads.get(threadId)?.done();
    const entry = threadId === undefined ? undefined : this.listeners.get(threadId);
    if (!entry || entry.client !== client) {
      // A request nobody waits for would hold Codex for ever.
      if ('id' in message) client.respondError(message.id, 'No office task owns this thread any more.');
      return;
    }
    if ('id' in message) entry.listener.request(message as ServerRequest);
    else entry.listener.notification(message as ServerNotification);
  }

  private ended(client: AppServerClient): void {
    if (this.current?.client === client) this.current = null;
    for (const [threadId, entry] of [...this.listeners]) {
      if (entry.client !== client) continue;
      this.listeners.delete(threadId);
      entry.listener.exit(client);
    }
    for (const entry of [...this.unloadingThreads.values()]) if (entry.client === client) entry.done();
    // What the dead server started (MCP servers, commands) goes with it.
    void client.kill();
  }
}
