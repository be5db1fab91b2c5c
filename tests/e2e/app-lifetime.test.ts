// Nothing of a turn outlives the app, however the app ends: the real shell
// (build/app) in a desktop of its own, its companion running a turn whose
// command sleeps, through the real Codex CLI against the fake model.
import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { execCommand, hang, startFakeModel, type FakeModel } from '../fake-model/server.ts';
import { processesOfHome, startDesktopSession, startShell, type DesktopSession, type ShellApp } from '../support/desktop-app.ts';
import { startCompanion } from '../support/companion-harness.ts';
import { commandLine, isAlive, processesMatching } from '../support/processes.ts';

let fakeModel: FakeModel;
beforeAll(async () => {
  fakeModel = await startFakeModel();
});
afterAll(async () => {
  await fakeModel?.close();
});

let session: DesktopSession | undefined;
let app: ShellApp | undefined;
afterEach(async () => {
  try {
    await app?.cleanUp();
  } finally {
    await session?.stop();
    app = undefined;
    session = undefined;
  }
});

async function startApp(options: { arguments?: string[]; prepareHome?: (home: string) => void } = {}): Promise<ShellApp> {
  session = await startDesktopSession();
  app = await startShell({ session, fakeModel, ...options });
  return app;
}

interface Turn {
  executionId: string;
  unique: string;
}

/** Starts a turn whose command sleeps; resolves once the command itself runs. */
async function startSleepingTurn(app: ShellApp): Promise<Turn> {
  const unique = `800.${Date.now() % 100000}${Math.floor(Math.random() * 10)}`;
  fakeModel.enqueueFor(unique, execCommand(`sleep ${unique}`), hang());
  const response = await app.fetch('/local-api/executions', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ title: `Sleep ${unique}`, taskType: 'development', capability: 'repo.modify' }),
  });
  expect(response.status).toBe(200);
  // The first line names the execution; the rest is read (and dropped) in the background.
  const reader = response.body!.getReader();
  const { value } = await reader.read();
  const executionId = JSON.parse(new TextDecoder().decode(value).split('\n')[0]).executionId as string;
  void (async () => {
    try {
      while (!(await reader.read()).done) {
        // the stream ends with the app
      }
    } catch {
      // cut off
    }
  })();
  await expect
    .poll(() => processesMatching(`sleep ${unique}`).some((pid) => commandLine(pid) === `sleep\0${unique}\0`), { timeout: 60_000 })
    .toBe(true);
  return { executionId, unique };
}

/** Companions of this app (Codex, started by one, carries the same data folder but runs no server.mjs). */
function companionsOf(app: ShellApp): number[] {
  return processesMatching(`QUORVANE_DATA_DIR=${path.join(app.appData, 'data')}`, 'environ').filter(
    (pid) => isAlive(pid) && commandLine(pid).includes('server.mjs'),
  );
}

/** Codex processes started for the app's turns (the shell and companion carry CODEX_HOME too). */
function codexOf(app: ShellApp): number[] {
  // By program name: the folder the app lives in may have "codex" in its name too.
  return processesMatching(`CODEX_HOME=${app.codexHome}`, 'environ').filter(
    (pid) => isAlive(pid) && path.basename(commandLine(pid).split('\0')[0]).includes('codex'),
  );
}

/** Everything of the app and of the turn: the web engine, the companion, Codex, the command and its wrappers. */
function leftRunning(app: ShellApp, turn: Turn): number[] {
  const companions = processesMatching(`QUORVANE_DATA_DIR=${path.join(app.appData, 'data')}`, 'environ');
  const codex = processesMatching(`CODEX_HOME=${app.codexHome}`, 'environ');
  return [...new Set([...processesMatching(`sleep ${turn.unique}`), ...companions, ...codex, ...processesOfHome(app.home)])].filter(
    isAlive,
  );
}

function describeProcesses(pids: number[]): string {
  return pids.map((pid) => `${pid}: ${commandLine(pid).replace(/\0/g, ' ').slice(0, 160)}`).join('\n');
}

function statusOf(app: ShellApp, executionId: string): string | undefined {
  const db = new Database(path.join(app.appData, 'data', 'companion.db'), { readonly: true });
  try {
    return (db.prepare('SELECT status FROM executions WHERE id = ?').get(executionId) as { status: string } | undefined)?.status;
  } finally {
    db.close();
  }
}

async function startedWithTurn(): Promise<{ app: ShellApp; turn: Turn; companion: number }> {
  const started = await startApp({ arguments: ['--background'] });
  const companion = Number((await started.waitForLine('companion-pid ')).split(' ')[1]);
  await started.waitForLine('tray-ready');
  await expect.poll(() => started.fetch('/local-api/health').then((r) => r.status, () => 0), { timeout: 30_000 }).toBe(200);
  return { app: started, turn: await startSleepingTurn(started), companion };
}

/**
 * The companion records the run as cut off when it stops. A quit's budget may
 * run out first on a loaded machine (the companion is then killed): the next
 * companion on the same data then records it, before it serves.
 */
async function expectRecordedAsInterrupted(app: ShellApp, turn: Turn): Promise<void> {
  const log = fs.readFileSync(path.join(app.appData, 'logs', 'companion.log'), 'utf8');
  if (log.includes('"msg":"companion stopping"')) {
    expect(statusOf(app, turn.executionId), log).toBe('interrupted');
    return;
  }
  const next = await startCompanion({ fakeModel, env: { QUORVANE_DATA_DIR: path.join(app.appData, 'data') } });
  try {
    expect(statusOf(app, turn.executionId), next.logs()).toBe('interrupted');
  } finally {
    await next.stop();
  }
}

describe('after the app ends, nothing of a running turn is left', () => {
  test.each([
    ['Quit from the tray', (a: ShellApp) => a.clickTray('Quit Tellaro')],
    ['SIGTERM (a logout)', (a: ShellApp) => process.kill(a.pid, 'SIGTERM')],
    ['SIGINT', (a: ShellApp) => process.kill(a.pid, 'SIGINT')],
    ['SIGHUP (its terminal closed)', (a: ShellApp) => process.kill(a.pid, 'SIGHUP')],
    ['the display lost', () => session!.loseDisplay()],
    ['SIGKILL of the shell', (a: ShellApp) => process.kill(a.pid, 'SIGKILL')],
    // An abort, as a failed check or an uncaught exception ends it. (A SIGSEGV sent from outside is no
    // crash here: once the page has run, the JavaScript engine's fault handler takes the first one.)
    ['a crash of the shell', (a: ShellApp) => process.kill(a.pid, 'SIGABRT')],
  ])('%s', async (_name, end) => {
    const { app, turn } = await startedWithTurn();
    end(app);
    await app.exited;
    await expect.poll(() => describeProcesses(leftRunning(app, turn)), { timeout: 15_000 }).toBe('');
    await expectRecordedAsInterrupted(app, turn);
  });

  test('a crash of the companion: the turn ends with it, and the app carries on with a new one', async () => {
    const { app, turn, companion } = await startedWithTurn();
    // Everything of the turn: Codex, the sandbox's wrappers, the command.
    const ofTurn = [...codexOf(app), ...processesMatching(`sleep ${turn.unique}`)].filter(isAlive);
    process.kill(companion, 'SIGKILL');

    // The watchdog finds the port closed and starts a new companion, which ends what the old turn left.
    await expect.poll(() => companionsOf(app).filter((pid) => pid !== companion).length, { timeout: 30_000 }).toBe(1);
    await expect.poll(() => describeProcesses(ofTurn.filter(isAlive)), { timeout: 30_000 }).toBe('');
    await expect.poll(() => statusOf(app, turn.executionId), { timeout: 10_000 }).toBe('interrupted');
    expect(app.child.exitCode).toBeNull();

    process.kill(app.pid, 'SIGTERM');
    await app.exited;
    await expect.poll(() => describeProcesses(leftRunning(app, turn)), { timeout: 15_000 }).toBe('');
  });
});

describe('the app’s secret', () => {
  test('is created private and handed to the companion and to the page', async () => {
    const app = await startApp();
    await app.waitForLine('companion-pid ');
    await app.waitForLine('bridge-token-length 64', 60_000);
    const file = path.join(app.appData, 'data', 'local-api-token');
    expect(fs.statSync(file).mode & 0o777).toBe(0o600);
    expect(app.token()).toMatch(/^[0-9a-f]{64}$/);
    // The secret reached the companion through its environment, not only the file.
    const companion = Number((await app.waitForLine('companion-pid ')).split(' ')[1]);
    expect(fs.readFileSync(`/proc/${companion}/environ`, 'utf8').split('\0')).toContain(`QUORVANE_LOCAL_API_TOKEN=${app.token()}`);
    await expect.poll(() => app.fetch('/local-api/health').then((r) => r.status, () => 0), { timeout: 30_000 }).toBe(200);
    app.clickTray('Quit Tellaro');
    expect((await app.exited).code).toBe(0);
  });
});

test('a config.toml the installer could not read is told to the office as a notice', async () => {
  const app = await startApp({
    arguments: ['--background'],
    prepareHome: (home) => {
      fs.mkdirSync(path.join(home, '.codex'), { recursive: true });
      fs.writeFileSync(path.join(home, '.codex', 'config.toml'), Buffer.from([0x6d, 0x6f, 0x64, 0x65, 0x6c, 0xff, 0xfe, 0x0a]));
    },
  });
  await app.waitForLine('companion-pid ');
  await expect.poll(() => app.fetch('/local-api/health').then((r) => r.status, () => 0), { timeout: 30_000 }).toBe(200);
  const reply = await (await app.fetch('/local-api/notices')).json();
  const config = path.join(app.home, '.codex', 'config.toml');
  expect(reply).toEqual({
    notices: [{ message: `${config} was left unchanged because it is not valid UTF-8 text; the office's MCP server is not registered with Codex.` }],
  });
  expect(app.stderr()).toContain(`Tellaro: ${config} was left unchanged`);
  process.kill(app.pid, 'SIGTERM');
  await app.exited;
});
