// A full disk or a read-only one never hangs or crashes the companion: log
// lines it cannot write are dropped and counted, and requests whose records
// cannot be saved get a sentence that says why.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { afterAll, afterEach, describe, expect, test } from 'vitest';
import { APP_DIR, makeTestRoot, nodeBinary } from '../../tests/support/companion-harness.ts';
import { openDatabase } from '../src/db/database.ts';
import { DroppingLogStream } from '../src/logging.ts';

const root = makeTestRoot('storage');
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

describe('the log stream', () => {
  test('drops what it cannot write, counts it, and says so once when writing works again', async () => {
    const file = path.join(root, 'log.jsonl');
    const fd = fs.openSync(file, 'w');
    let failing = true;
    // The disk is full until the test frees it; then writes go to the real file.
    const stream = new DroppingLogStream({
      fd,
      write: (target, buffer, callback) => {
        if (failing) setImmediate(() => callback(Object.assign(new Error('no space left on device'), { code: 'ENOSPC' }), 0));
        else fs.write(target, buffer, 0, buffer.length, null, callback);
      },
    });
    for (let i = 0; i < 5; i++) expect(stream.write(`{"msg":"lost ${i}"}\n`)).toBe(true);
    await expect.poll(() => stream.droppedLines).toBe(5);

    failing = false;
    stream.write('{"msg":"after"}\n');
    stream.write('{"msg":"later"}\n');
    await expect.poll(() => fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).length).toBe(3);
    const lines = fs.readFileSync(file, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    expect(lines[0].msg).toBe('after');
    expect(lines[1]).toMatchObject({ level: 40, droppedLines: 5, msg: '5 log lines could not be written and were dropped' });
    expect(lines[2].msg).toBe('later');
    expect(stream.droppedLines).toBe(0);
    fs.closeSync(fd);
  });

  test('on a full device it neither throws nor holds up the event loop', async () => {
    const stream = new DroppingLogStream({ fd: fs.openSync('/dev/full', 'w') });
    const started = Date.now();
    for (let i = 0; i < 1000; i++) stream.write(`{"msg":"line ${i}","padding":"${'x'.repeat(200)}"}\n`);
    // A timer fires on time while the writes fail.
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(Date.now() - started).toBeLessThan(2_000);
    await expect.poll(() => stream.droppedLines).toBe(1000);
  });
});

function freePort(): Promise<number> {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

interface Companion {
  child: ChildProcess;
  origin: string;
  dataDir: string;
  token: string;
  output: () => string;
}

const running: ChildProcess[] = [];
afterEach(() => {
  for (const child of running.splice(0)) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
});

/**
 * The built companion with its data folder at `dataDir`. `wrap` puts a command
 * in front (a private mount namespace); `stdout` replaces the output pipe.
 */
async function startBuiltCompanion(options: { wrap?: string[]; stdout?: number; dataDir?: string } = {}): Promise<Companion> {
  const base = fs.mkdtempSync(path.join(root, 'companion-'));
  const dataDir = options.dataDir ?? path.join(base, 'data');
  const port = await freePort();
  const token = randomBytes(32).toString('hex');
  const env = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: base,
    XDG_DATA_HOME: path.join(base, 'xdg'),
    QUORVANE_DATA_DIR: dataDir,
    QUORVANE_WORKSPACE: path.join(base, 'workspace'),
    QUORVANE_COMPANION_PORT: String(port),
    QUORVANE_OFFICE_DIR: path.join(APP_DIR, 'office'),
    QUORVANE_CODEX_ENTRYPOINT: path.join(base, 'no-codex-here'),
    QUORVANE_LOCAL_API_TOKEN: token,
    QUORVANE_EXIT_WITH_STDIN: '1',
  };
  fs.mkdirSync(env.QUORVANE_WORKSPACE);
  const command = [...(options.wrap ?? []), nodeBinary(), path.join(APP_DIR, 'companion', 'server.mjs')];
  const child = spawn(command[0], command.slice(1), { env, stdio: ['pipe', options.stdout ?? 'pipe', 'pipe'] });
  running.push(child);
  let output = '';
  child.stdout?.on('data', (chunk) => (output += chunk));
  child.stderr?.on('data', (chunk) => (output += chunk));
  const origin = `http://127.0.0.1:${port}`;
  const companion = { child, origin, dataDir, token, output: () => output };
  await expect.poll(() => health(companion), { timeout: 20_000 }).toBe(200);
  return companion;
}

async function request(companion: Companion, method: string, pathname: string, body?: unknown) {
  const response = await fetch(`${companion.origin}${pathname}`, {
    method,
    headers: { authorization: `Bearer ${companion.token}`, ...(body === undefined ? {} : { 'content-type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(5_000),
  });
  return { status: response.status, body: await response.json().catch(() => null) };
}

const health = (companion: Companion) =>
  request(companion, 'GET', '/local-api/health').then(
    (reply) => reply.status,
    () => 0,
  );

const startTask = (companion: Companion) => request(companion, 'POST', '/local-api/executions', { title: 'Note it down', taskType: 'research' });

function exited(child: ChildProcess): Promise<number | null> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve) => child.once('exit', (code) => resolve(code)));
}

test('with standard output on a full device the companion answers, and ends when told', async () => {
  const companion = await startBuiltCompanion({ stdout: fs.openSync('/dev/full', 'w') });
  // Each request logs lines that cannot be written.
  for (let i = 0; i < 20; i++) expect(await health(companion)).toBe(200);
  expect((await request(companion, 'GET', '/local-api/no-such-route')).status).toBe(404);

  companion.child.kill('SIGTERM');
  const code = await Promise.race([exited(companion.child), new Promise((resolve) => setTimeout(() => resolve('still running'), 5_000))]);
  expect(code).toBe(0);
});

// Root needs only a mount namespace; anyone else maps themselves to root in a user namespace.
const asRoot = process.getuid?.() === 0;
const namespaceFlags = asRoot ? ['--mount'] : ['--mount', '--map-root-user'];

/** Runs the companion in a private mount namespace where `setup` (shell commands) ran first. */
function mountNamespace(setup: string): string[] {
  return ['unshare', ...namespaceFlags, 'sh', '-c', `${setup} && exec "$@"`, 'companion'];
}

/** Whether this machine lets us mount a tmpfs in a namespace of our own. */
function namespacesWork(): boolean {
  const probe = spawnSync('unshare', [...namespaceFlags, 'sh', '-c', 'mount -t tmpfs -o size=64k tmpfs "$0"', root]);
  return probe.status === 0;
}

test('a database file that is read-only answers 503 with a sentence', async () => {
  const dataDir = fs.mkdtempSync(path.join(root, 'read-only-'));
  openDatabase(dataDir).close();
  fs.chmodSync(path.join(dataDir, 'companion.db'), 0o444);
  // Root writes whatever the file's mode says; without these capabilities it obeys it.
  const obeyModes = asRoot
    ? ['setpriv', '--bounding-set=-dac_override,-dac_read_search', '--inh-caps=-dac_override,-dac_read_search']
    : [];
  const companion = await startBuiltCompanion({ dataDir, wrap: obeyModes });

  expect(await startTask(companion)).toEqual({
    status: 503,
    body: {
      error: 'The companion’s data folder is read-only, so it could not save this. Make the folder writable again, then restart Tellaro.',
    },
  });
  expect(await health(companion)).toBe(200);
});

test('damaged records are moved aside at start: tasks run on fresh ones, and the office is told once', async () => {
  const dataDir = fs.mkdtempSync(path.join(root, 'damaged-'));
  const db = openDatabase(dataDir);
  const insert = db.prepare("INSERT INTO executions (id, title, workspace_path, sandbox, status, created_at) VALUES (?, ?, '/w', 'read-only', 'completed', 'then')");
  for (let i = 0; i < 400; i++) insert.run(`old-${i}`, `Old task ${i} ${'x'.repeat(80)}`);
  db.close();
  const fd = fs.openSync(path.join(dataDir, 'companion.db'), 'r+');
  fs.writeSync(fd, Buffer.alloc(4096, 0xa5), 0, 4096, 4096 * 20);
  fs.closeSync(fd);

  const first = await startBuiltCompanion({ dataDir });
  const notices = await request(first, 'GET', '/local-api/notices');
  expect(notices.body.notices).toEqual([
    { message: expect.stringMatching(new RegExp(`^Tellaro's records in ${dataDir} were damaged, so Tellaro moved them aside to companion\\.db\\.damaged-\\d{4}-\\d\\d-\\d\\dT[\\d-]+Z and started with fresh ones\\.$`)) },
  ]);
  expect(fs.readdirSync(dataDir).filter((file) => file.startsWith('companion.db.damaged-'))).toHaveLength(1);
  expect((await startTask(first)).status).toBe(200);
  first.child.kill('SIGTERM');
  await exited(first.child);

  const second = await startBuiltCompanion({ dataDir });
  expect((await request(second, 'GET', '/local-api/notices')).body.notices).toEqual([]);
});

describe.skipIf(!namespacesWork())('records on a disk that refuses them', () => {
  test('a full disk answers 507 with a sentence, and the companion carries on', async () => {
    const dataDir = fs.mkdtempSync(path.join(root, 'full-'));
    const companion = await startBuiltCompanion({
      dataDir,
      wrap: mountNamespace(`mount -t tmpfs -o size=1m tmpfs '${dataDir}'`),
    });
    expect((await startTask(companion)).status).toBe(200);

    // The companion's own view of its data folder, through its mount namespace.
    const filler = `/proc/${companion.child.pid}/root${dataDir}/filler`;
    const fd = fs.openSync(filler, 'w');
    const block = Buffer.alloc(64 * 1024);
    try {
      for (;;) fs.writeSync(fd, block);
    } catch (error) {
      expect((error as NodeJS.ErrnoException).code).toBe('ENOSPC');
    }
    try {
      for (;;) fs.writeSync(fd, block.subarray(0, 512));
    } catch {
      // every last block taken
    }
    fs.closeSync(fd);

    const refused = await startTask(companion);
    expect(refused).toEqual({
      status: 507,
      body: { error: 'The disk is full, so the companion could not save this. Free some disk space and try again.' },
    });
    expect(await health(companion)).toBe(200);
    expect(companion.child.exitCode).toBeNull();
  });

  test('a database that cannot be opened at start is told once to the office, and the companion serves', async () => {
    const dataDir = fs.mkdtempSync(path.join(root, 'unopenable-'));
    const companion = await startBuiltCompanion({
      dataDir,
      wrap: mountNamespace(`mount --bind '${dataDir}' '${dataDir}' && mount -o remount,ro,bind '${dataDir}'`),
    });
    const notices = await request(companion, 'GET', '/local-api/notices');
    expect(notices.status).toBe(200);
    expect(notices.body.notices).toEqual([
      {
        message: `Tellaro could not open its records in ${dataDir} because the folder is read-only. Tasks still run, but what happens now is not kept after Tellaro quits.`,
      },
    ]);
    // Still serving a few seconds on: it did not fail and get restarted over and over.
    await new Promise((resolve) => setTimeout(resolve, 1_500));
    expect(companion.child.exitCode).toBeNull();
    expect(await health(companion)).toBe(200);
  });
});
