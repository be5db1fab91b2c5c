/**
 * The BUILT desktop shell (build/app/tellaro) run as a user would, in a desktop
 * of its own: a private X server and session bus (so a test may take the
 * display away), a temporary home, and Codex pointed at the fake model.
 *
 *   const session = await startDesktopSession();
 *   const app = await startShell({ session, fakeModel });    // waits for its companion to listen
 *   await app.clickTray('Quit Tellaro');
 *   await app.exited;
 *   await session.stop();
 *
 * The shell prints trace lines (TELLARO_TRACE_EVENTS=1): `app.waitForLine('companion-pid ')`.
 * `app.token()` reads the app's secret from its file, `app.fetch(path, init)` calls
 * the companion with it.
 */
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { APP_DIR, codexConfigToml, makeTestRoot } from './companion-harness.ts';
import type { FakeModel } from '../fake-model/server.ts';
import { isAlive, processesMatching } from './processes.ts';

export interface DesktopSession {
  display: string;
  busAddress: string;
  /** Ends the X server, as when the session of the user ends. */
  loseDisplay(): void;
  stop(): Promise<void>;
}

function firstLine(child: ChildProcess, stream: NodeJS.ReadableStream, what: string): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), 20_000);
    stream.on('data', (chunk) => {
      text += chunk;
      const lf = text.indexOf('\n');
      if (lf >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, lf).trim());
      }
    });
    child.once('exit', () => reject(new Error(`${what} ended at once`)));
  });
}

export async function startDesktopSession(): Promise<DesktopSession> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = `:${await firstLine(xvfb, xvfb.stdio[3] as NodeJS.ReadableStream, 'Xvfb')}`;
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const busAddress = await firstLine(bus, bus.stdout!, 'dbus-daemon');
  const end = (child: ChildProcess) =>
    child.exitCode !== null || child.signalCode !== null
      ? Promise.resolve()
      : new Promise<void>((resolve) => {
          child.once('exit', () => resolve());
          child.kill('SIGKILL');
        });
  return {
    display,
    busAddress,
    loseDisplay: () => void xvfb.kill('SIGKILL'),
    stop: async () => {
      await Promise.all([end(xvfb), end(bus)]);
    },
  };
}

export interface ShellOptions {
  session: DesktopSession;
  fakeModel: FakeModel;
  arguments?: string[];
  /** Lays out the temporary home before the start (e.g. an unreadable config.toml). */
  prepareHome?: (home: string) => void;
}

export interface ShellApp {
  child: ChildProcess;
  pid: number;
  root: string;
  home: string;
  /** The application data folder. */
  appData: string;
  codexHome: string;
  port: number;
  origin: string;
  exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  lines(): string[];
  stderr(): string;
  waitForLine(prefix: string, timeoutMs?: number, from?: number): Promise<string>;
  token(): string;
  fetch(pathname: string, init?: RequestInit): Promise<Response>;
  clickTray(label: string): void;
  /** Ends whatever is left of the app and removes its folders. */
  cleanUp(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

export async function startShell(options: ShellOptions): Promise<ShellApp> {
  const root = makeTestRoot('shell');
  const home = path.join(root, 'home');
  const runtime = path.join(root, 'run');
  // Codex reads its own home; the shell's installer writes into ~/.codex, as it does for a user.
  const codexHome = path.join(root, 'codex-home');
  const tmp = path.join(root, 'tmp');
  for (const dir of [home, runtime, codexHome, tmp]) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(codexHome, 'config.toml'), codexConfigToml({ modelUrl: options.fakeModel.url }));
  options.prepareHome?.(home);
  const port = await freePort();

  const env: Record<string, string> = {};
  for (const [key, value] of Object.entries(process.env)) if (value !== undefined) env[key] = value;
  for (const key of ['WAYLAND_DISPLAY', 'RUST_BACKTRACE', 'QUORVANE_LOCAL_API_TOKEN']) delete env[key];
  Object.assign(env, {
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: runtime,
    CODEX_HOME: codexHome,
    TMPDIR: tmp,
    FAKE_API_KEY: 'fake-key',
    DISPLAY: options.session.display,
    DBUS_SESSION_BUS_ADDRESS: options.session.busAddress,
    QUORVANE_COMPANION_PORT: String(port),
    // The event receiver's fixed port would be shared by every test on the machine.
    QUORVANE_EVENTS_PORT: '0',
    TELLARO_TRACE_EVENTS: '1',
  });

  // Its working folder is the temporary root, where a crash's core file would land.
  const child = spawn(path.join(APP_DIR, 'tellaro'), options.arguments ?? [], { cwd: root, env, stdio: ['ignore', 'pipe', 'pipe'] });
  const lines: string[] = [];
  let stderr = '';
  let pending = '';
  const waiters = new Set<() => void>();
  child.stdout!.setEncoding('utf8').on('data', (chunk: string) => {
    pending += chunk;
    let lf: number;
    while ((lf = pending.indexOf('\n')) >= 0) {
      lines.push(pending.slice(0, lf));
      pending = pending.slice(lf + 1);
    }
    for (const wake of waiters) wake();
  });
  child.stderr!.setEncoding('utf8').on('data', (chunk: string) => (stderr += chunk));
  const exited = new Promise<{ code: number | null; signal: NodeJS.Signals | null }>((resolve) =>
    child.once('exit', (code, signal) => resolve({ code, signal })),
  );

  const appData = path.join(home, '.local/share/com.brimwick.quorvane');
  const origin = `http://127.0.0.1:${port}`;
  const token = () => fs.readFileSync(path.join(appData, 'data', 'local-api-token'), 'utf8').trim();
  const app: ShellApp = {
    child,
    pid: child.pid!,
    root,
    home,
    appData,
    codexHome,
    port,
    origin,
    exited,
    lines: () => [...lines],
    stderr: () => stderr,
    waitForLine(prefix, timeoutMs = 30_000, from = 0) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const found = lines.slice(from).find((line) => line.startsWith(prefix));
          if (!found) return;
          waiters.delete(check);
          clearTimeout(timer);
          resolve(found);
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`no line "${prefix}" within ${timeoutMs} ms; stderr:\n${stderr}\nstdout:\n${lines.join('\n')}`));
        }, timeoutMs);
        waiters.add(check);
        check();
      });
    },
    token,
    fetch: (pathname, init = {}) =>
      fetch(`${origin}${pathname}`, {
        ...init,
        headers: { ...(init.headers as Record<string, string> | undefined), authorization: `Bearer ${token()}` },
      }),
    clickTray: (label) => clickTrayEntry(child.pid!, label, options.session.busAddress),
    cleanUp: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGKILL');
        await exited;
      }
      // The web engine's helpers may still be writing caches into the home for a moment.
      await endProcessesOf(home);
      fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  return app;
}

/** Every process started with `home` as its HOME: the shell's web engine, its companion, Codex, a turn's command. */
export function processesOfHome(home: string): number[] {
  return processesMatching(`HOME=${home} `, 'environ').filter(isAlive);
}

/** Waits a little for what runs with `home` as its HOME to end, then kills what is left. */
async function endProcessesOf(home: string): Promise<void> {
  for (let i = 0; i < 50 && processesOfHome(home).length > 0; i++) await new Promise((r) => setTimeout(r, 100));
  for (const pid of processesOfHome(home)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
  for (let i = 0; i < 50 && processesOfHome(home).length > 0; i++) await new Promise((r) => setTimeout(r, 100));
}

const MENU_PATH = '/org/ayatana/NotificationItem/com_brimwick_quorvane/Menu';

function gdbus(busAddress: string, args: string[]): string {
  return execFileSync('gdbus', ['call', '--address', busAddress, ...args], {
    encoding: 'utf8',
    timeout: 3000,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
}

/** Clicks an entry of the tray menu the process exports, as the tray host does. */
export function clickTrayEntry(pid: number, label: string, busAddress: string): void {
  const bus = ['--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method'];
  const names = gdbus(busAddress, [...bus, 'org.freedesktop.DBus.ListNames']).match(/':[0-9.]+'/g) ?? [];
  for (const quoted of names) {
    const name = quoted.slice(1, -1);
    try {
      const owner = gdbus(busAddress, [...bus, 'org.freedesktop.DBus.GetConnectionUnixProcessID', name]);
      if (!owner.includes(` ${pid},`)) continue;
      const layout = gdbus(busAddress, ['--dest', name, '--object-path', MENU_PATH, '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
      const id = new RegExp(`\\((\\d+), \\{'label': <'${label}'>\\}`).exec(layout)?.[1];
      if (!id) continue;
      gdbus(busAddress, ['--dest', name, '--object-path', MENU_PATH, '--method', 'com.canonical.dbusmenu.Event', '--', id, 'clicked', '<int32 0>', '0']);
      return;
    } catch {
      // not this connection
    }
  }
  throw new Error(`no tray entry "${label}" of process ${pid}`);
}
