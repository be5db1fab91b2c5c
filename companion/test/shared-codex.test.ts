import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { APP_DIR, codexConfigToml, makeTestRoot, nodeBinary, startCompanion, type RunningCompanion } from '../../tests/support/companion-harness.ts';
import { execCommand, held, mcpCall, message, startFakeModel, type FakeModel } from '../../tests/fake-model/server.ts';
import { readEvents } from './ndjson.ts';
import { processesMatching } from './processes.ts';

/** Every test here runs the real Codex CLI against the fake model, through one companion's shared app-server. */
let companion: RunningCompanion;
beforeAll(async () => {
  // A second MCP server besides the office's, installed below for one worker only.
  const docs = path.join(APP_DIR, 'companion', 'quorvane-mcp.mjs');
  companion = await startCompanion({
    codexConfig: [
      '[mcp_servers.docs]',
      `command = ${JSON.stringify(nodeBinary())}`,
      `args = [${JSON.stringify(docs)}]`,
      'startup_timeout_sec = 30',
      'required = true',
      'default_tools_approval_mode = "approve"',
    ].join('\n'),
  });
});
afterAll(async () => {
  await companion?.stop();
});

const post = (target: RunningCompanion, body: Record<string, unknown>, signal?: AbortSignal) =>
  target.api('/local-api/executions', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ executionId: crypto.randomUUID(), ...body }),
    signal,
  });

function record(dataDir: string, executionId: string): any {
  const db = new Database(path.join(dataDir, 'companion.db'), { readonly: true });
  try {
    return db.prepare('SELECT * FROM executions WHERE id = ?').get(executionId);
  } finally {
    db.close();
  }
}

function appServersOf(codexHome: string): number[] {
  return processesMatching(`CODEX_HOME=${codexHome}`, 'environ').filter((pid) => cmdlineOf(pid).includes('app-server'));
}

const requestsWith = (model: FakeModel, text: string) => model.requests.filter((body) => JSON.stringify(body.input).includes(text));
/** The tool names (MCP servers appear as `mcp__<server>` namespaces) offered in one model request. */
const toolNames = (body: any): string[] => body.tools.map((tool: any) => tool.name);

test("two workers' turns run at once in one app-server, each with its own MCP servers", async () => {
  const installed = await companion.api('/local-api/mcp/install', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ id: 'docs', workspacePath: companion.workspace, installedWorkstationIds: ['desk'], allowedWorkerIds: ['alex'] }),
  });
  expect(installed.status).toBe(200);
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  companion.fakeModel.enqueueFor('Task Xavier', held(gate, message('Xavier is done.')));
  companion.fakeModel.enqueueFor('Task Yvonne', held(gate, message('Yvonne is done.')));
  const streams = [
    post(companion, { title: 'Task Xavier', workerId: 'alex' }).then((response) => readEvents(response)),
    post(companion, { title: 'Task Yvonne', workerId: 'maya' }).then((response) => readEvents(response)),
  ];
  // Both turns are waiting for the model at the same time.
  await expect.poll(() => requestsWith(companion.fakeModel, 'Task Xavier').length + requestsWith(companion.fakeModel, 'Task Yvonne').length, { timeout: 60_000 }).toBe(2);
  const servers = appServersOf(companion.codexHome);
  expect(servers).toHaveLength(1);
  release();
  const [alex, maya] = await Promise.all(streams);

  expect(alex.at(-2)).toMatchObject({ type: 'result', message: 'Xavier is done.' });
  expect(maya.at(-2)).toMatchObject({ type: 'result', message: 'Yvonne is done.' });
  const [alexTools] = requestsWith(companion.fakeModel, 'Task Xavier').map(toolNames);
  const [mayaTools] = requestsWith(companion.fakeModel, 'Task Yvonne').map(toolNames);
  expect(alexTools).toEqual(expect.arrayContaining(['mcp__docs', 'mcp__quorvane_manager']));
  expect(mayaTools).toContain('mcp__quorvane_manager');
  expect(mayaTools).not.toContain('mcp__docs');
  // The result came while the app-server kept running: it serves the next turn too.
  expect(appServersOf(companion.codexHome)).toEqual(servers);
  // The office's tools come from the companion itself, not from a Node.js server process per thread.
  expect(processesMatching(`CODEX_HOME=${companion.codexHome}`, 'environ').filter((pid) => cmdlineOf(pid).includes('quorvane-mcp.mjs') && !isDocsServer(pid))).toEqual([]);
});

/** A process may end between being listed and being read. */
function cmdlineOf(pid: number): string {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  } catch {
    return '';
  }
}

function isDocsServer(pid: number): boolean {
  // The docs fixture is the same script, started by Codex for Alex's thread only.
  try {
    return fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').every((entry) => !entry.startsWith('QUORVANE_COMPANION_URL='));
  } catch {
    return true;
  }
}

test("Stop of one worker's turn ends its command and leaves the other worker's turn running to its result", async () => {
  const unique = `${Date.now() % 100000}`;
  const go = path.join(companion.root, `go-${unique}`);
  companion.fakeModel.enqueueFor('Task Stopped', execCommand(`sleep 700.${unique}`), message('Never seen.'));
  companion.fakeModel.enqueueFor(
    'Task Carried',
    execCommand(`until [ -e ${go} ]; do sleep 0.1; done; echo carried-${unique}`),
    message('Carried on to the end.'),
  );
  const stop = new AbortController();
  const started = new Set<string>();
  const stopped = post(companion, { title: 'Task Stopped', workerId: 'alex', capability: 'repo.modify' }, stop.signal).then((response) =>
    readEvents(response, (event) => {
      if (event.type === 'tool_started') started.add('stopped');
    }).catch(() => []),
  );
  const carried = post(companion, { title: 'Task Carried', workerId: 'maya', capability: 'repo.modify' }).then((response) =>
    readEvents(response, (event) => {
      if (event.type === 'tool_started') started.add('carried');
    }),
  );
  await expect.poll(() => started.size, { timeout: 60_000 }).toBe(2);
  await expect.poll(() => processesMatching(`sleep 700.${unique}`).length, { timeout: 10_000 }).toBeGreaterThan(0);
  stop.abort();
  await stopped;

  await expect.poll(() => processesMatching(`sleep 700.${unique}`), { timeout: 15_000 }).toEqual([]);
  // The other turn's command is still waiting, and its turn goes on to its result.
  expect(processesMatching(`carried-${unique}`).length).toBeGreaterThan(0);
  fs.writeFileSync(go, '');
  const events = await carried;
  expect(events.at(-2)).toMatchObject({ type: 'result', message: 'Carried on to the end.' });
  expect(events.at(-1).type).toBe('completed');
});

describe('a follow-up', () => {
  let model: FakeModel;
  let root: string;
  let codexHome: string;
  let dataDir: string;
  beforeAll(async () => {
    model = await startFakeModel();
    root = makeTestRoot('follow-up');
    codexHome = path.join(root, 'codex-home');
    dataDir = path.join(root, 'data');
    fs.mkdirSync(codexHome, { recursive: true });
    fs.writeFileSync(path.join(codexHome, 'config.toml'), codexConfigToml({ modelUrl: model.url }));
  });
  afterAll(async () => {
    await model?.close();
    fs.rmSync(root, { recursive: true, force: true });
  });
  // Two companions in turn on the same data folder and the same Codex session store.
  const start = () =>
    startCompanion({ fakeModel: model, env: { CODEX_HOME: codexHome, QUORVANE_DATA_DIR: dataDir, QUORVANE_WORKSPACE: path.join(root, 'workspace') } });

  test('reaches the model with the earlier turns in its input, also after the companion restarted', async () => {
    let first: RunningCompanion | undefined = await start();
    let second: RunningCompanion | undefined;
    try {
      model.enqueueFor('Plan the launch', message('Launch on Monday.'));
      const task = await readEvents(await post(first, { title: 'Plan the launch', workerId: 'alex', taskType: 'content' }));
      const taskId = task[0].executionId;
      expect(task.at(-2)).toMatchObject({ type: 'result', message: 'Launch on Monday.' });

      model.enqueueFor('And the budget?', message('Ten thousand.'));
      const reply = await readEvents(await post(first, { title: 'Reply to Alex', description: 'And the budget?', continuesExecutionId: taskId }));
      expect(reply.at(-2)).toMatchObject({ type: 'result', message: 'Ten thousand.' });
      const asked = JSON.stringify(requestsWith(model, 'And the budget?').at(-1).input);
      for (const earlier of ['Plan the launch', 'Launch on Monday.']) expect(asked).toContain(earlier);
      const replyId = reply[0].executionId;
      expect(record(dataDir, replyId)).toMatchObject({ continues_id: taskId, thread_id: record(dataDir, taskId).thread_id, status: 'completed', worker_id: 'alex' });
      // Each turn counts its own tokens (the fake model reports 15 a call), though Codex reports the thread's running total.
      expect([record(dataDir, taskId).tokens, record(dataDir, replyId).tokens]).toEqual([15, 15]);

      await first.stop();
      first = undefined;
      second = await start();
      model.enqueueFor('Who pays?', message('The client.'));
      const answer = await post(second, { title: 'Reply to Alex', description: 'Who pays?', continuesExecutionId: replyId });
      expect(answer.status, await answer.clone().text()).toBe(200);
      const later = await readEvents(answer);
      expect(later.at(-2)).toMatchObject({ type: 'result', message: 'The client.' });
      const resumed = JSON.stringify(requestsWith(model, 'Who pays?').at(-1).input);
      for (const earlier of ['Plan the launch', 'Launch on Monday.', 'And the budget?', 'Ten thousand.']) expect(resumed).toContain(earlier);
    } finally {
      await first?.stop();
      await second?.stop();
    }
  });

  test('is refused while another turn of the same conversation runs, and taken once it finished', async () => {
    const running = await start();
    try {
      model.enqueueFor('Draft the memo', message('Memo drafted.'));
      const task = (await readEvents(await post(running, { title: 'Draft the memo' })))[0].executionId;
      let release!: () => void;
      model.enqueueFor('Shorter, please.', held(new Promise<void>((resolve) => (release = resolve)), message('Shorter now.')));
      const first = post(running, { title: 'Reply', description: 'Shorter, please.', continuesExecutionId: task }).then((response) => readEvents(response));
      await expect.poll(() => requestsWith(model, 'Shorter, please.').length, { timeout: 30_000 }).toBe(1);

      const second = await post(running, { title: 'Reply', description: 'And friendlier.', continuesExecutionId: task });
      expect(second.status).toBe(409);
      expect(((await second.json()) as any).error).toBe('Another reply to this conversation is still running; send this one once it has finished.');
      release();
      expect((await first).at(-2)).toMatchObject({ type: 'result', message: 'Shorter now.' });
      model.enqueueFor('And friendlier.', message('Friendlier now.'));
      expect((await readEvents(await post(running, { title: 'Reply', description: 'And friendlier.', continuesExecutionId: task }))).at(-2)).toMatchObject({
        type: 'result',
        message: 'Friendlier now.',
      });
    } finally {
      await running.stop();
    }
  });

  test('sent at any moment while Codex unloads the finished thread is taken', async () => {
    const running = await start();
    try {
      model.enqueueFor('Name the ship', message('The Heron.'));
      let previous = (await readEvents(await post(running, { title: 'Name the ship' })))[0].executionId;
      // The thread unloads about a second after its turn; these replies land before, during and after that.
      for (const delayMs of [0, 900, 1000, 1100, 1200, 1400]) {
        await new Promise((resolve) => setTimeout(resolve, delayMs));
        const brief = `Again after ${delayMs} ms?`;
        model.enqueueFor(brief, message(`Yes, after ${delayMs} ms.`));
        const reply = await readEvents(await post(running, { title: 'Reply', description: brief, continuesExecutionId: previous }));
        expect(reply.at(-2), brief).toMatchObject({ type: 'result', message: `Yes, after ${delayMs} ms.` });
        previous = reply[0].executionId;
      }
    } finally {
      await running.stop();
    }
  });

  test('to an execution that does not exist is refused before anything starts', async () => {
    const running = await start();
    try {
      const response = await post(running, { title: 'Reply', description: 'Anything?', continuesExecutionId: 'no-such-execution' });
      expect(response.status).toBe(404);
      expect(((await response.json()) as any).error).toBe('There is no execution no-such-execution to reply to.');
      expect(appServersOf(codexHome)).toEqual([]);
    } finally {
      await running.stop();
    }
  });
});

test("the account's rate-limit windows are told as Codex reports them with a turn", async () => {
  const resetsAt = Math.floor(Date.now() / 1000) + 3600;
  const model = await startFakeModel({
    responseHeaders: {
      'x-codex-primary-used-percent': '42',
      'x-codex-primary-window-minutes': '300',
      'x-codex-primary-reset-at': String(resetsAt),
      'x-codex-secondary-used-percent': '7',
      'x-codex-secondary-window-minutes': '10080',
      'x-codex-secondary-reset-at': String(resetsAt + 86_400),
    },
  });
  const running = await startCompanion({ fakeModel: model });
  try {
    const read = async () => ((await (await running.api('/local-api/codex/rate-limits')).json()) as any).rateLimits;
    expect(await read()).toBeNull();
    await readEvents(await post(running, { title: 'Count the windows' }));
    expect(await read()).toEqual({
      primary: { usedPercent: 42, windowMinutes: 300, resetsAt },
      secondary: { usedPercent: 7, windowMinutes: 10080, resetsAt: resetsAt + 86_400 },
    });
  } finally {
    await running.stop();
    await model.close();
  }
});

test("a turn's commands see neither the app's secret nor the office MCP relay's ticket", async () => {
  const out = path.join(companion.workspace, `env-${Date.now()}.txt`);
  companion.fakeModel.enqueueFor('Task Environment', execCommand(`env > ${out}`), message('Listed.'));
  const events = await readEvents(await post(companion, { title: 'Task Environment', capability: 'repo.modify' }));
  expect(events.at(-1).type).toBe('completed');
  const seen = fs.readFileSync(out, 'utf8');
  expect(seen).toContain('QUORVANE_CODEX_RUN=');
  expect(seen).not.toContain(companion.token);
  expect(seen).not.toContain('QUORVANE_OFFICE_MCP');
});

test("an office task's session of the office's MCP server is no runtime of the office unless it asks, and leaves the list when its thread ends", async () => {
  const folder = makeTestRoot('presence');
  try {
    const runtimes = async () => {
      const state = (await (await companion.api('/local-api/office/commands/state')).json()) as any;
      return state.runtimes.filter((runtime: any) => runtime.projectPath === folder).map((runtime: any) => runtime.status);
    };
    companion.fakeModel.enqueueFor('Task Quiet', message('Quiet.'));
    expect((await readEvents(await post(companion, { title: 'Task Quiet', workspacePath: folder }))).at(-1).type).toBe('completed');
    expect(await runtimes()).toEqual([]);

    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    companion.fakeModel.enqueueFor('Task Listed', mcpCall('quorvane_manager', 'register_runtime', {}), held(gate, message('Listed.')));
    const listed = post(companion, { title: 'Task Listed', workspacePath: folder }).then((response) => readEvents(response));
    await expect.poll(runtimes, { timeout: 30_000 }).toEqual(['connected']);
    release();
    expect((await listed).at(-1).type).toBe('completed');
    // Codex lets go of the thread a moment after its turn; its session goes with it.
    await expect.poll(runtimes, { timeout: 15_000 }).toEqual([]);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});


describe('a thread started ahead', () => {
  /** When Codex made a thread: its ids are time-ordered UUIDs whose first 48 bits are the milliseconds. */
  const createdAt = (threadId: string) => {
    expect(threadId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7/);
    return parseInt(threadId.replace(/-/g, '').slice(0, 12), 16);
  };
  const relaysFor = (folder: string) => processesMatching('tellaro-mcp-relay').filter((pid) => cmdlineOf(pid).includes(folder));
  let folder: string;
  beforeAll(async () => {
    folder = makeTestRoot('ahead');
    const installed = await companion.api('/local-api/mcp/install', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ id: 'docs', workspacePath: folder, installedWorkstationIds: ['desk'], allowedWorkerIds: ['alex'] }),
    });
    expect(installed.status).toBe(200);
  });
  afterAll(() => fs.rmSync(folder, { recursive: true, force: true }));
  const brief = (title: string, workerId: string) => post(companion, { title, workerId, workspacePath: folder, capability: 'repo.modify' });

  test("serves the worker's next task of the same kind, with that task's mark and tools, and no other worker's", async () => {
    companion.fakeModel.enqueueFor('Ahead One', message('One.'));
    const one = await readEvents(await brief('Ahead One', 'alex'));
    expect(one.at(-1).type).toBe('completed');
    // The finished thread unloads a second after its turn; what stays is the spare, with the office's relay and Alex's docs server.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await expect.poll(() => relaysFor(folder).length, { timeout: 10_000 }).toBe(1);

    const out = path.join(folder, 'mark.txt');
    companion.fakeModel.enqueueFor('Ahead Two', execCommand(`printenv QUORVANE_CODEX_RUN > ${out}`), message('Two.'));
    const briefedAt = Date.now();
    const two = await readEvents(await brief('Ahead Two', 'alex'));
    expect(two.at(-2)).toMatchObject({ type: 'result', message: 'Two.' });
    const [first, second] = [record(companion.dataDir, one[0].executionId), record(companion.dataDir, two[0].executionId)];
    expect(second.thread_id).not.toBe(first.thread_id);
    expect(createdAt(second.thread_id)).toBeLessThan(briefedAt);
    // Stop and a restart after a crash find the turn's commands by the mark the store keeps.
    expect(fs.readFileSync(out, 'utf8').trim()).toBe(second.run_mark);
    expect(toolNames(requestsWith(companion.fakeModel, 'Ahead Two')[0])).toContain('mcp__docs');

    // Maya has other tools: Alex's spare is not hers.
    companion.fakeModel.enqueueFor('Ahead Three', message('Three.'));
    const mayaBriefedAt = Date.now();
    const three = await readEvents(await brief('Ahead Three', 'maya'));
    expect(three.at(-1).type).toBe('completed');
    expect(createdAt(record(companion.dataDir, three[0].executionId).thread_id)).toBeGreaterThanOrEqual(mayaBriefedAt);
    expect(toolNames(requestsWith(companion.fakeModel, 'Ahead Three')[0])).not.toContain('mcp__docs');
  });

  test('that died with its app-server is passed over: the task starts a new app-server and completes', async () => {
    companion.fakeModel.enqueueFor('Ahead Four', message('Four.'));
    expect((await readEvents(await brief('Ahead Four', 'alex'))).at(-1).type).toBe('completed');
    await expect.poll(() => relaysFor(folder).length, { timeout: 10_000 }).toBeGreaterThan(0);
    const killed = appServersOf(companion.codexHome);
    for (const pid of killed) process.kill(pid, 'SIGKILL');
    await expect.poll(() => appServersOf(companion.codexHome), { timeout: 10_000 }).toEqual([]);

    companion.fakeModel.enqueueFor('Ahead Five', message('Five.'));
    const five = await readEvents(await brief('Ahead Five', 'alex'));
    expect(five.slice(-2)).toMatchObject([{ type: 'result', message: 'Five.' }, { type: 'completed' }]);
    expect(appServersOf(companion.codexHome)).toHaveLength(1);
  });
});
