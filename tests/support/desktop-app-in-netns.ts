// The built desktop application (build/app/tellaro) under a virtual display and
// a private session bus, in a network namespace of its own: there its companion
// listens on the fixed port the office view calls, without meeting another one
// on this machine. Requests reach it through `nsenter`.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { ROUTES } from '@tellaro/protocol/paths';
import hosting from '../../hosting.json';
import { APP_DIR, REPO_ROOT, makeTestRoot, nodeBinary } from './companion-harness.ts';

const run = promisify(execFile);
export const APP = join(APP_DIR, 'tellaro');
const CLOSE_WINDOW = join(REPO_ROOT, 'tests/support/close-window.py');
const COMPANION_ORIGIN = `http://127.0.0.1:${hosting.companionPort}`;

export interface DesktopApp {
  root: string;
  /** The trace lines the shell printed so far (TELLARO_TRACE_EVENTS). */
  lines: string[];
  /** What the app and the programs of its session wrote to standard error so far. */
  stderr(): string;
  waitForLine(prefix: string, timeoutMs: number, from?: number): Promise<string>;
  /** Runs a module script with Node inside the app's network namespace and returns its standard output. */
  node(script: string, timeoutMs?: number): Promise<string>;
  /** Starts the application a second time, as a user would, in the same session. */
  startAgain(args: string[]): Promise<void>;
  /** Asks the window to close, as its close button does (the app keeps running in the tray). */
  closeWindow(title: string): Promise<void>;
  /** The app's display and private session bus, as its own environment names them. */
  sessionEnv(): Promise<Record<string, string>>;
  /** Starts a program inside the app's network namespace, in its session (display and bus). */
  spawnInside(program: string, args: string[]): Promise<ChildProcess>;
  /** A program's standard output, run to its end inside the app's network namespace and session. */
  runInside(program: string, args: string[]): Promise<string>;
  stop(): Promise<void>;
}

export interface DesktopAppOptions {
  /** More environment for the app; undefined removes a variable. */
  env?: Record<string, string | undefined>;
  /** Lays out the temporary home before the start (e.g. Codex's config.toml in home/.codex). */
  prepareHome?: (home: string) => void;
}

export async function startDesktopApp(args: string[], options: DesktopAppOptions = {}): Promise<DesktopApp> {
  const root = makeTestRoot('desktop');
  const dirs = Object.fromEntries(['home', 'home/.config', 'home/.local/share', 'home/.cache', 'run'].map((d) => [d, join(root, d)]));
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  options.prepareHome?.(dirs.home);
  const env: Record<string, string> = {
    ...(process.env as Record<string, string>),
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs['home/.config'],
    XDG_DATA_HOME: dirs['home/.local/share'],
    XDG_CACHE_HOME: dirs['home/.cache'],
    XDG_RUNTIME_DIR: dirs.run,
    CODEX_HOME: join(dirs.home, '.codex'),
    TELLARO_TRACE_EVENTS: '1',
  };
  delete env.QUORVANE_COMPANION_PORT;
  for (const [key, value] of Object.entries(options.env ?? {})) {
    if (value === undefined) delete env[key];
    else env[key] = value;
  }
  const child: ChildProcess = spawn(
    'unshare',
    ['-n', '--', 'sh', '-c', 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$@"', 'sh', APP, ...args],
    { detached: true, stdio: ['ignore', 'pipe', 'pipe'], env },
  );
  const lines: string[] = [];
  let stderr = '';
  let partial = '';
  const waiters = new Set<() => void>();
  child.stdout!.on('data', (chunk: Buffer) => {
    const parts = (partial + chunk.toString('utf8')).split('\n');
    partial = parts.pop() ?? '';
    lines.push(...parts);
    for (const wake of waiters) wake();
  });
  child.stderr!.on('data', (chunk: Buffer) => (stderr += chunk.toString('utf8')));
  const namespace = `/proc/${child.pid}/ns/net`;
  /** The display the first start got from xvfb-run, read from the running shell's environment. */
  const displayOf = async (): Promise<Record<string, string>> => {
    const appPid = Number((await run('pgrep', ['-s', String(child.pid), '-x', 'tellaro'])).stdout.trim().split('\n')[0]);
    const entries = readFileSync(`/proc/${appPid}/environ`, 'utf8')
      .split('\0')
      .filter((entry) => ['DISPLAY=', 'XAUTHORITY=', 'DBUS_SESSION_BUS_ADDRESS='].some((name) => entry.startsWith(name)));
    return Object.fromEntries(entries.map((entry) => entry.split(/=(.*)/s, 2)));
  };

  const app: DesktopApp = {
    root,
    lines,
    stderr: () => stderr,
    waitForLine(prefix, timeoutMs, from = 0) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const found = lines.slice(from).find((line) => line.startsWith(prefix));
          if (found === undefined) return false;
          waiters.delete(check);
          clearTimeout(timer);
          resolve(found);
          return true;
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`no "${prefix}" within ${timeoutMs} ms\n${lines.join('\n')}\n--- stderr ---\n${stderr.slice(-3000)}`));
        }, timeoutMs);
        if (!check()) waiters.add(check);
      });
    },
    async node(script, timeoutMs = 120_000) {
      const { stdout } = await run('nsenter', [`--net=${namespace}`, nodeBinary(), '--input-type=module', '-e', script], {
        env,
        timeout: timeoutMs,
        maxBuffer: 64 * 1024 * 1024,
      });
      return stdout;
    },
    async startAgain(again) {
      // The running instance is found through its socket in XDG_RUNTIME_DIR and shows its window.
      await run('nsenter', [`--net=${namespace}`, APP, ...again], { env: { ...env, ...(await displayOf()) }, timeout: 20_000 });
    },
    sessionEnv: () => displayOf(),
    async spawnInside(program, args) {
      return spawn('nsenter', [`--net=${namespace}`, program, ...args], { env: { ...env, ...(await displayOf()) }, stdio: ['pipe', 'pipe', 'inherit'] });
    },
    async runInside(program, args) {
      const { stdout } = await run('nsenter', [`--net=${namespace}`, program, ...args], { env: { ...env, ...(await displayOf()) }, timeout: 20_000 });
      return stdout;
    },
    async closeWindow(title) {
      await run('python3', [CLOSE_WINDOW, title], { env: { ...env, ...(await displayOf()) }, timeout: 20_000 });
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      try {
        process.kill(-child.pid!, 'SIGTERM');
      } catch {
        /* already gone */
      }
      const timer = setTimeout(() => {
        try {
          process.kill(-child.pid!, 'SIGKILL');
        } catch {
          /* gone */
        }
      }, 5000);
      await exited;
      clearTimeout(timer);
    },
  };
  return app;
}

/**
 * A capture through the app's companion, as the MCP tool asks for one, with
 * the app's secret where the companion has one; resolves with the finished
 * record and, for a completed capture, the file's size and first bytes.
 */
export async function captureInApp(
  app: DesktopApp,
  kind: 'screenshot' | 'recording',
  options: Record<string, unknown>,
  waitMs: number,
): Promise<{ record: Record<string, any>; size?: number; head?: string }> {
  const tokenFile = join(app.root, 'home/.local/share/com.brimwick.quorvane/data/local-api-token');
  const script = `
    import { existsSync, readFileSync, statSync } from 'node:fs';
    const token = existsSync(${JSON.stringify(tokenFile)}) ? readFileSync(${JSON.stringify(tokenFile)}, 'utf8').trim() : '';
    const headers = { 'content-type': 'application/json', ...(token ? { authorization: 'Bearer ' + token } : {}) };
    const origin = ${JSON.stringify(COMPANION_ORIGIN)};
    let created;
    for (let tries = 0; !created; tries++) {
      try {
        const response = await fetch(origin + ${JSON.stringify(ROUTES.captures)}, { method: 'POST', headers, body: JSON.stringify({ kind: ${JSON.stringify(kind)}, options: ${JSON.stringify(options)} }) });
        created = await response.json();
      } catch (error) {
        if (tries > 300) throw error;
        await new Promise((r) => setTimeout(r, 200)); // the companion is still starting
      }
    }
    const record = await (await fetch(origin + ${JSON.stringify(ROUTES.captures)} + '/' + encodeURIComponent(created.id) + '?waitMs=${waitMs}', { headers })).json();
    const file = record.status === 'completed' && record.path ? record.path : undefined;
    const head = file ? readFileSync(file).subarray(0, 16).toString('hex') : undefined;
    console.log(JSON.stringify({ record, size: file ? statSync(file).size : undefined, head }));
  `;
  return JSON.parse(await app.node(script, waitMs + 70_000));
}
