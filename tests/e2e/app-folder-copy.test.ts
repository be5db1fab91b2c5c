// build/app is the whole application: a copy of it elsewhere runs with the
// repository out of sight. The copy's companion and Codex CLI run in a mount
// namespace whose view of the repository folder is an empty file system, so any
// link or path back into it (node_modules, the Node.js or Codex of the build)
// fails here.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { APP_DIR, REPO_ROOT } from '../support/companion-harness.ts';

let root: string;
let copy: string;
let companion: ChildProcess | undefined;
let output = '';

/**
 * `command args…` inside a mount namespace that hides the repository; a user
 * namespace too when not root (root needs none, and none can be made in a chroot).
 */
function withoutRepository(command: string, args: string[]): [string, string[]] {
  const namespaces = process.getuid?.() === 0 ? ['--mount'] : ['--user', '--map-root-user', '--mount'];
  return ['unshare', [...namespaces, '--', 'sh', '-c', 'mount -t tmpfs tmpfs "$0" && exec "$@"', REPO_ROOT, command, ...args]];
}

function symlinksUnder(dir: string): string[] {
  return fs
    .readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isSymbolicLink())
    .map((entry) => path.join(entry.parentPath, entry.name));
}

describe('a copy of the application folder', () => {
  beforeAll(() => {
    // Outside the repository, which the namespace hides.
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'tellaro-app-copy-'));
    copy = path.join(root, 'app');
    fs.cpSync(APP_DIR, copy, { recursive: true, verbatimSymlinks: true });
  });

  afterAll(async () => {
    if (companion && companion.exitCode === null && companion.signalCode === null) {
      const exited = new Promise((done) => companion!.once('exit', done));
      companion.kill('SIGTERM');
      await exited;
    }
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('holds real files only', () => {
    expect(symlinksUnder(copy)).toEqual([]);
    for (const file of ['tellaro', 'node', 'codex/bin/codex', 'companion/server.mjs', 'office/index.html']) {
      expect(fs.statSync(path.join(copy, file)).isFile(), file).toBe(true);
    }
  });

  it("runs its own Codex CLI", () => {
    const [command, args] = withoutRepository(path.join(copy, 'codex/bin/codex'), ['--version']);
    expect(execFileSync(command, args, { encoding: 'utf8' })).toMatch(/^codex-cli \d+\.\d+\.\d+/);
  });

  it('starts its companion with its own Node.js, which opens its database and serves the copied office view', async () => {
    const dirs = Object.fromEntries(['home', 'config', 'data', 'cache', 'runtime', 'workspace'].map((d) => [d, path.join(root, d)]));
    for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    const dataDir = path.join(dirs.data, 'companion-data');
    const [command, args] = withoutRepository(path.join(copy, 'node'), [path.join(copy, 'companion/server.mjs')]);
    companion = spawn(command, args, {
      cwd: root,
      stdio: ['pipe', 'pipe', 'pipe'],
      env: {
        PATH: '/usr/bin:/bin',
        HOME: dirs.home,
        XDG_CONFIG_HOME: dirs.config,
        XDG_DATA_HOME: dirs.data,
        XDG_CACHE_HOME: dirs.cache,
        XDG_RUNTIME_DIR: dirs.runtime,
        QUORVANE_DATA_DIR: dataDir,
        QUORVANE_WORKSPACE: dirs.workspace,
        QUORVANE_COMPANION_PORT: '0',
        QUORVANE_EVENTS_PORT: '0',
        QUORVANE_EXIT_WITH_STDIN: '1',
      },
    });
    const port = await new Promise<number>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no companion within 20 s:\n${output}`)), 20_000);
      const read = (chunk: Buffer) => {
        output += chunk.toString('utf8');
        const match = /"port":(\d+)[^\n]*"msg":"companion listening"/.exec(output);
        if (match) {
          clearTimeout(timer);
          resolve(Number(match[1]));
        }
      };
      companion!.stdout!.on('data', read);
      companion!.stderr!.on('data', read);
      companion!.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`companion exited with ${code}:\n${output}`));
      });
    });

    const page = await fetch(`http://127.0.0.1:${port}/`);
    expect(page.status).toBe(200);
    expect(await page.text()).toBe(fs.readFileSync(path.join(copy, 'office/index.html'), 'utf8'));
    // Started without the shell, it made the app's secret itself, readable by its user only.
    const secretFile = path.join(dataDir, 'local-api-token');
    expect(fs.statSync(secretFile).mode & 0o777).toBe(0o600);
    const secret = fs.readFileSync(secretFile, 'utf8').trim();
    expect((await fetch(`http://127.0.0.1:${port}/local-api/captures/pending`)).status).toBe(401);
    const pending = await fetch(`http://127.0.0.1:${port}/local-api/captures/pending`, { headers: { authorization: `Bearer ${secret}` } });
    expect(await pending.json()).toEqual({ requests: [] });
    // The native SQLite binding loaded from the copy's node_modules.
    expect(fs.readdirSync(dataDir).some((name) => name === 'companion.db')).toBe(true);
  });
});
