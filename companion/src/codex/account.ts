import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import type { CodexAccountReply, CodexLoginBody, CodexLoginReply, CodexLoginStatusReply, RateLimitWindowView } from '@tellaro/protocol/codex-account';
import { HttpError } from '../http/errors.js';
import { AppServerClient, RpcError } from './app-server-client.js';
import type { GetAccountRateLimitsResponse, LoginAccountResponse, RateLimitWindow } from './protocol/v2/index.js';

export interface CodexAccountOptions {
  entrypoint: string;
  env: NodeJS.ProcessEnv;
  /** Opens the browser sign-in page with the desktop's opener; absent where there is none. */
  openUrl?: (url: string) => Promise<void>;
  /** How long the account's app-server stays after its last use, unless a sign-in waits. */
  idleMs?: number;
  /** How long a read of Codex's state is trusted. */
  cacheMs?: number;
}

const STARTUP_TIMEOUT_MS = 30_000;

function withTimeout<T>(promise: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: NodeJS.Timeout;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise<T>((_, reject) => (timer = setTimeout(() => reject(new Error(message)), ms))),
  ]);
}

const windowLabel = (minutes: number | null) =>
  minutes === null ? 'window' : minutes % 1440 === 0 ? `${minutes / 1440} ${minutes === 1440 ? 'day' : 'days'}` : minutes % 60 === 0 ? `${minutes / 60} h` : `${minutes} min`;

function windows(limits: GetAccountRateLimitsResponse): RateLimitWindowView[] {
  const shown: RateLimitWindowView[] = [];
  for (const window of [limits.rateLimits.primary, limits.rateLimits.secondary] as Array<RateLimitWindow | null>) {
    if (!window) continue;
    shown.push({ label: windowLabel(window.windowDurationMins), usedPercent: window.usedPercent, ...(window.resetsAt !== null ? { resetsAt: window.resetsAt } : {}) });
  }
  return shown;
}

/**
 * Codex's account, through the app-server's own methods: whether the user is
 * signed in (and needs to be), the plan and rate limits, and the sign-in and
 * sign-out the CLI offers. One app-server serves it, started at the first
 * need and ended when idle; a sign-in keeps it until it completes, since the
 * completion arrives as its notification. No token or key is kept or answered.
 */
export class CodexAccount {
  private readonly options: Required<Omit<CodexAccountOptions, 'openUrl'>> & Pick<CodexAccountOptions, 'openUrl'>;
  private client: Promise<{ client: AppServerClient; version?: string }> | undefined;
  private idle: NodeJS.Timeout | undefined;
  private readonly logins = new Map<string, CodexLoginStatusReply>();
  private cached: { at: number; reply: CodexAccountReply } | undefined;
  /** The configuration the app-server read when it started: an edited one needs a new app-server. */
  private configStamp = '';

  constructor(options: CodexAccountOptions) {
    this.options = { idleMs: 3_000, cacheMs: 5_000, ...options };
  }

  async status(fresh = false): Promise<CodexAccountReply> {
    if (!fresh && this.cached && Date.now() - this.cached.at < this.options.cacheMs) return this.cached.reply;
    let reply: CodexAccountReply;
    try {
      const { client, version } = await this.connect();
      const read = await client.request('account/read', { refreshToken: false });
      const account = read.account;
      reply = {
        ...(version ? { version } : {}),
        requiresSignIn: read.requiresOpenaiAuth,
        signedIn: account !== null,
        ...(account
          ? {
              account:
                account.type === 'chatgpt'
                  ? { kind: 'chatgpt' as const, ...(account.email ? { email: account.email } : {}), plan: String(account.planType) }
                  : { kind: account.type === 'apiKey' ? ('apiKey' as const) : ('other' as const) },
            }
          : {}),
      };
      if (account?.type === 'chatgpt') {
        try {
          reply.rateLimits = windows(await client.request('account/rateLimits/read', undefined));
        } catch {
          // Not every account or backend has them; the rest of the state stands.
        }
      }
    } catch (error) {
      reply = { requiresSignIn: false, signedIn: false, error: `Codex's account could not be read: ${(error as Error).message}` };
    } finally {
      this.release();
    }
    this.cached = { at: Date.now(), reply };
    return reply;
  }

  async login(body: CodexLoginBody): Promise<CodexLoginReply> {
    let started: LoginAccountResponse;
    try {
      const { client } = await this.connect();
      started = await client.request(
        'account/login/start',
        body.method === 'apiKey' ? { type: 'apiKey', apiKey: body.apiKey } : { type: body.method === 'browser' ? 'chatgpt' : 'chatgptDeviceCode' },
      );
    } catch (error) {
      this.release();
      throw new HttpError(502, `Codex did not start the sign-in: ${(error as Error).message}`);
    } finally {
      this.cached = undefined;
    }
    if (started.type === 'chatgpt' || started.type === 'chatgptDeviceCode') {
      this.logins.set(started.loginId, { status: 'pending' });
      if (started.type === 'chatgpt') await this.options.openUrl?.(started.authUrl).catch(() => undefined);
      return started.type === 'chatgpt'
        ? { status: 'pending', loginId: started.loginId, authUrl: started.authUrl }
        : { status: 'pending', loginId: started.loginId, verificationUrl: started.verificationUrl, userCode: started.userCode };
    }
    this.release();
    return { status: 'signed-in' };
  }

  loginStatus(loginId: string): CodexLoginStatusReply {
    const state = this.logins.get(loginId);
    if (!state) throw new HttpError(404, `There is no sign-in ${loginId}.`);
    return state;
  }

  async cancelLogin(loginId: string): Promise<CodexLoginStatusReply> {
    const state = this.loginStatus(loginId);
    if (state.status !== 'pending') return state;
    try {
      const { client } = await this.connect();
      await client.request('account/login/cancel', { loginId });
    } catch (error) {
      // A sign-in Codex no longer knows (it ended with its app-server) is cancelled all the same.
      if (!(error instanceof RpcError) && this.client) throw new HttpError(502, `Codex could not cancel the sign-in: ${(error as Error).message}`);
    }
    this.logins.set(loginId, { status: 'cancelled' });
    this.release();
    return { status: 'cancelled' };
  }

  async logout(): Promise<void> {
    try {
      const { client } = await this.connect();
      await client.request('account/logout', undefined);
    } catch (error) {
      throw new HttpError(502, `Codex could not sign out: ${(error as Error).message}`);
    } finally {
      this.cached = undefined;
      this.release();
    }
  }

  async close(): Promise<void> {
    clearTimeout(this.idle);
    const current = this.client;
    this.client = undefined;
    if (current) await (await current.catch(() => undefined))?.client.kill();
  }

  private configFile(): string {
    const home = this.options.env.CODEX_HOME || path.join(this.options.env.HOME || os.homedir(), '.codex');
    return path.join(home, 'config.toml');
  }

  private currentStamp(): string {
    try {
      const stat = fs.statSync(this.configFile());
      return `${stat.mtimeMs}:${stat.size}`;
    } catch {
      return 'none';
    }
  }

  private connect(): Promise<{ client: AppServerClient; version?: string }> {
    clearTimeout(this.idle);
    const stamp = this.currentStamp();
    const pendingLogin = [...this.logins.values()].some((state) => state.status === 'pending');
    if (this.client && stamp !== this.configStamp && !pendingLogin) {
      const stale = this.client;
      this.client = undefined;
      void stale.then(({ client }) => client.kill()).catch(() => undefined);
    }
    this.configStamp = stamp;
    this.client ??= (async () => {
      const client = new AppServerClient({ entrypoint: this.options.entrypoint, cwd: os.homedir(), env: this.options.env });
      client.on('exit', () => {
        this.client = undefined;
        for (const [id, state] of this.logins) {
          if (state.status === 'pending') this.logins.set(id, { status: 'failed', error: 'Codex ended before the sign-in completed.' });
        }
      });
      client.on('notification', (notification) => {
        if (notification.method !== 'account/login/completed') return;
        const { loginId, success, error } = notification.params;
        this.cached = undefined;
        if (loginId) this.logins.set(loginId, success ? { status: 'succeeded' } : { status: 'failed', error: error ?? 'The sign-in did not complete.' });
        this.release();
      });
      const started = await withTimeout(
        client.request('initialize', { clientInfo: { name: 'tellaro_companion', title: 'Tellaro', version: '1' }, capabilities: null }),
        STARTUP_TIMEOUT_MS,
        'Codex did not answer within half a minute of starting',
      ).catch(async (error) => {
        await client.kill();
        this.client = undefined;
        throw error;
      });
      client.notify({ method: 'initialized' });
      const version = /\/(\d+\.\d+\.\d+[^\s)]*)/.exec(started.userAgent)?.[1];
      return { client, ...(version ? { version } : {}) };
    })();
    return this.client;
  }

  /** Ends the app-server after a while without use, unless a sign-in still waits for it. */
  private release(): void {
    clearTimeout(this.idle);
    if ([...this.logins.values()].some((state) => state.status === 'pending')) return;
    this.idle = setTimeout(() => void this.close(), this.options.idleMs);
    this.idle.unref();
  }
}
