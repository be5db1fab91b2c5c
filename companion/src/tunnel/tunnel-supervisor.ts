import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import type { FastifyBaseLogger } from 'fastify';
import { EVENT_RECEIVER_HOST, type TunnelStatus } from '@tellaro/protocol/tunnel';
import { HttpError } from '../http/errors.js';
import { checkTunnelToken, normaliseHostname, TunnelSettingsFile, type TunnelSettings } from './tunnel-settings.js';

/** Waits between restarts of a client that keeps dying: doubling from `firstMs` up to `maxMs`. */
export interface TunnelBackoff {
  firstMs: number;
  maxMs: number;
  /** A client that ran this long before it died starts the doubling afresh. */
  steadyMs: number;
  /** How long a stopped client gets to end before it is killed. */
  stopGraceMs: number;
}

export const DEFAULT_TUNNEL_BACKOFF: TunnelBackoff = { firstMs: 1000, maxMs: 60_000, steadyMs: 30_000, stopGraceMs: 3000 };

/** The environment variable that carries the companion's mark, so the shell can end what it left behind. */
const COMPANION_MARK = 'TELLARO_COMPANION_MARK';

export interface TunnelSupervisorOptions {
  /** The tunnel client program, found the way the shell finds shipped files. */
  entrypoint: string;
  dataDir: string;
  /** The event receiver's bound port; the only place the client is ever pointed at. */
  receiverPort(): number | undefined;
  log: FastifyBaseLogger;
  backoff?: Partial<TunnelBackoff>;
  /** The companion's environment, for PATH and the companion mark. */
  env?: NodeJS.ProcessEnv;
}

/**
 * Runs the tunnel client as a child of the companion while the tunnel is
 * configured and enabled: restarted with growing waits when it dies, stopped
 * on pause and on the shell's stop request, and always ended with the
 * companion. The token reaches it through its environment only.
 */
export class TunnelSupervisor {
  private readonly settings: TunnelSettingsFile;
  private readonly backoff: TunnelBackoff;
  private readonly env: NodeJS.ProcessEnv;
  private child: ChildProcess | undefined;
  private childExited: Promise<void> | undefined;
  private startedAt = 0;
  private failures = 0;
  private restartTimer: NodeJS.Timeout | undefined;
  /** Set by the shell's stop request: nothing starts again until the user configures or resumes. */
  private held = false;
  private lastError: string | undefined;

  constructor(private readonly options: TunnelSupervisorOptions) {
    this.settings = new TunnelSettingsFile({ dataDir: options.dataDir });
    this.backoff = { ...DEFAULT_TUNNEL_BACKOFF, ...options.backoff };
    this.env = options.env ?? process.env;
  }

  /** At companion start: a configured, enabled tunnel runs again. */
  start(): void {
    const settings = this.settings.read();
    if (settings?.enabled) this.launch(settings);
  }

  status(): TunnelStatus {
    const settings = this.settings.read();
    return {
      configured: settings !== undefined,
      enabled: settings?.enabled ?? false,
      processRunning: this.running(),
      binaryAvailable: this.binaryAvailable(),
      ...(settings ? { hostname: settings.hostname } : {}),
      ...(this.lastError ? { error: this.lastError } : {}),
    };
  }

  async configure(input: { hostname: string; token: string }): Promise<TunnelStatus> {
    const settings = { hostname: normaliseHostname(input.hostname), token: checkTunnelToken(input.token), enabled: true };
    this.settings.write(settings);
    this.options.log.info({ hostname: settings.hostname }, 'tunnel configured');
    // A new token needs a new client.
    await this.stopChild();
    this.held = false;
    this.failures = 0;
    this.launch(settings);
    return this.status();
  }

  async pause(): Promise<TunnelStatus> {
    const settings = this.settings.read();
    if (settings) this.settings.write({ ...settings, enabled: false });
    await this.stopChild();
    this.lastError = undefined;
    return this.status();
  }

  async resume(): Promise<TunnelStatus> {
    const settings = this.settings.read();
    if (!settings) throw new HttpError(409, 'Connect the tunnel first: save its public hostname and token.');
    this.settings.write({ ...settings, enabled: true });
    this.held = false;
    this.failures = 0;
    this.launch({ ...settings, enabled: true });
    return this.status();
  }

  /** The shell's stop request: the client ends and stays ended while this companion runs. */
  async stopForShell(): Promise<void> {
    this.held = true;
    await this.stopChild();
  }

  /** The companion closes: the client goes with it. */
  async close(): Promise<void> {
    await this.stopForShell();
  }

  /** The companion's last moments (synchronous): the client is killed outright. */
  endNow(): void {
    this.held = true;
    this.clearRestart();
    if (this.running()) this.child?.kill('SIGKILL');
  }

  private running(): boolean {
    const child = this.child;
    return child !== undefined && child.pid !== undefined && child.exitCode === null && child.signalCode === null;
  }

  private binaryAvailable(): boolean {
    try {
      fs.accessSync(this.options.entrypoint, fs.constants.X_OK);
      return fs.statSync(this.options.entrypoint).isFile();
    } catch {
      return false;
    }
  }

  private launch(settings: TunnelSettings): void {
    this.clearRestart();
    if (this.held || this.running()) return;
    if (!this.binaryAvailable()) {
      this.lastError = `Bundled tunnel client not found at ${this.options.entrypoint}.`;
      return;
    }
    const port = this.options.receiverPort();
    if (port === undefined) {
      this.lastError = 'The local event receiver is not listening, so the tunnel would have nowhere to send events.';
      return;
    }
    const args = this.writeClientConfig(port);
    const env: NodeJS.ProcessEnv = {
      PATH: this.env.PATH ?? '/usr/bin:/bin',
      // Its own home: no configuration of the user's can add routes.
      HOME: this.settings.folder,
      TUNNEL_TOKEN: settings.token,
    };
    if (this.env[COMPANION_MARK]) env[COMPANION_MARK] = this.env[COMPANION_MARK];

    const child = spawn(this.options.entrypoint, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    this.child = child;
    this.startedAt = Date.now();
    this.lastError = undefined;
    let tail = '';
    child.stderr?.setEncoding('utf8').on('data', (chunk: string) => {
      tail = (tail + chunk).slice(-2000);
    });
    this.childExited = new Promise<void>((resolve) => {
      let settled = false;
      const ended = (description: string) => {
        if (settled) return;
        settled = true;
        resolve();
        if (this.child !== child) return;
        this.child = undefined;
        this.exited(description, lastLine(tail, settings.token));
      };
      child.once('exit', (code, signal) => ended(signal ? `signal ${signal}` : `exit code ${code}`));
      child.once('error', (error) => ended(error.message));
    });
    this.options.log.info({ pid: child.pid, receiverPort: port }, 'tunnel client started');
  }

  private exited(description: string, lastWords: string): void {
    const settings = this.settings.read();
    if (this.held || !settings?.enabled) return;
    if (Date.now() - this.startedAt >= this.backoff.steadyMs) this.failures = 0;
    const waitMs = Math.min(this.backoff.maxMs, this.backoff.firstMs * 2 ** this.failures);
    this.failures += 1;
    const said = lastWords ? `: ${lastWords}` : '';
    this.lastError = `The tunnel client stopped (${description})${said}. Restarting in ${Math.ceil(waitMs / 1000)} s.`;
    this.options.log.warn({ reason: description, restartInMs: waitMs }, 'tunnel client stopped; restarting');
    this.restartTimer = setTimeout(() => {
      this.restartTimer = undefined;
      const current = this.settings.read();
      if (current?.enabled) this.launch(current);
    }, waitMs);
    this.restartTimer.unref();
  }

  /**
   * The client's whole configuration: the receiver's address as its only
   * origin. It is given this file explicitly, so no other configuration of
   * the machine is read.
   */
  private writeClientConfig(port: number): string[] {
    fs.mkdirSync(this.settings.folder, { recursive: true, mode: 0o700 });
    const file = path.join(this.settings.folder, 'cloudflared.yml');
    fs.writeFileSync(file, `# Written by Tellaro: the tunnel reaches the local event receiver and nothing else.\nurl: ${clientOrigin(port)}\nno-autoupdate: true\n`, {
      mode: 0o600,
    });
    return ['tunnel', '--no-autoupdate', '--config', file, 'run'];
  }

  private clearRestart(): void {
    if (this.restartTimer) clearTimeout(this.restartTimer);
    this.restartTimer = undefined;
  }

  private async stopChild(): Promise<void> {
    this.clearRestart();
    const child = this.child;
    const exited = this.childExited;
    this.child = undefined;
    if (!child || !exited) return;
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), this.backoff.stopGraceMs);
      await exited;
      clearTimeout(timer);
    }
    this.options.log.info({ pid: child.pid }, 'tunnel client stopped');
  }
}

export function clientOrigin(port: number): string {
  return `http://${EVENT_RECEIVER_HOST}:${port}`;
}

/** The client's last line of output for the status, with the token taken out should it ever appear. */
function lastLine(text: string, token: string): string {
  const line = text.trim().split('\n').pop()?.trim() ?? '';
  return line.split(token).join('[redacted]').slice(0, 300);
}
