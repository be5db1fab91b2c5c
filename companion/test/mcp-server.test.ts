import fs from 'node:fs';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { OFFICE_ACTIONS } from '@tellaro/protocol/office-commands';
import { BUILTIN_OFFICE_WORKERS } from '@tellaro/protocol/office-workers';
import { APP_DIR, REPO_ROOT, nodeBinary } from '../../tests/support/companion-harness.ts';
import { startTestApp, type TestApp } from './support.ts';
import { listen } from './sse.ts';

/** The built MCP script, driven by the SDK's own client over stdio, reporting to an in-process companion. */
let app: TestApp;
let client: Client;

async function connect(companionUrl: string, env: Record<string, string> = {}): Promise<Client> {
  const mcp = new Client({ name: 'test-client', version: '1.0.0' });
  await mcp.connect(
    new StdioClientTransport({
      command: nodeBinary(),
      args: [path.join(APP_DIR, 'companion', 'quorvane-mcp.mjs')],
      env: { PATH: process.env.PATH ?? '', QUORVANE_COMPANION_URL: companionUrl, QUORVANE_DATA_DIR: app.dataDir, ...env },
      stderr: 'pipe',
    }),
  );
  return mcp;
}

beforeAll(async () => {
  app = await startTestApp();
  client = await connect(app.origin, { QUORVANE_CAPTURE_TIMEOUT_MS: '5000' });
});
afterAll(async () => {
  await client?.close();
  await app?.close();
});

const textOf = (result: any) => result.content.map((c: any) => c.text).join('');

test('the server is quorvane_manager and offers the reporting, capture, office plan and runtime tools', async () => {
  expect(client.getServerVersion()?.name).toBe('quorvane_manager');
  const names = (await client.listTools()).tools.map((t) => t.name).sort();
  expect(names).toEqual([
    'apply_office_plan',
    'capture_office_screenshot',
    'record_office_video',
    'register_runtime',
    'report_artifact',
    'report_task_completed',
    'report_task_failed',
    'report_task_started',
    'report_tool_used',
    'show_office',
    'undo_office_plan',
    'unregister_runtime',
  ]);
});

test('a reported turn reaches every office listener with one session id', async () => {
  const stream = await listen(`${app.origin}/local-api/office-events`, app.auth);
  const answers = [
    await client.callTool({ name: 'report_task_started', arguments: { title: 'Audit the laptop', workerId: 'miles', taskType: 'development' } }),
    await client.callTool({ name: 'report_tool_used', arguments: { tool: 'disk usage', activity: 'Checking disks' } }),
    await client.callTool({ name: 'report_artifact', arguments: { title: 'audit.md', path: '/home/u/audit.md' } }),
    await client.callTool({ name: 'report_task_completed', arguments: { result: 'All disks healthy.' } }),
  ];
  await stream.waitFor(() => stream.events().length === 4);
  expect(answers.map(textOf)).toEqual([
    'The office shows the task "Audit the laptop" for miles.',
    'The office shows the tool disk usage.',
    'The office shows the artifact audit.md.',
    'The office recorded the task as completed.',
  ]);

  const events = stream.events();
  expect(events.map((e) => e.type)).toEqual(['task.started', 'tool.started', 'artifact.created', 'task.completed']);
  expect(events[0]).toMatchObject({ title: 'Audit the laptop', workerId: 'miles', taskType: 'development', runtime: { id: 'codex', name: 'Codex' } });
  expect(events[1]).toMatchObject({ tool: 'disk usage', activity: 'Checking disks' });
  expect(events[2].artifact).toEqual({ title: 'audit.md', path: '/home/u/audit.md' });
  expect(events[3].result).toBe('All disks healthy.');
  expect(new Set(events.map((e) => e.sessionId)).size).toBe(1);
  expect(events.every((e) => e.workerId === 'miles')).toBe(true);

  // A new started turn gets a new session, so late events cannot land on the old task.
  await client.callTool({ name: 'report_task_started', arguments: { title: 'Second', workerId: 'vera' } });
  await client.callTool({ name: 'report_task_failed', arguments: { reason: 'Tests are red.' } });
  await stream.waitFor(() => stream.events().length === 6);
  const [second, failed] = stream.events().slice(4);
  expect(second.sessionId).not.toBe(events[0].sessionId);
  expect(failed).toMatchObject({ type: 'task.failed', detail: 'Tests are red.', workerId: 'vera', sessionId: second.sessionId });
  await stream.close();
});

test('a session that ends with a task still open fails that task, so its worker does not stay working; one that reported its end adds nothing', async () => {
  const stream = await listen(`${app.origin}/local-api/office-events`, app.auth);
  const session = await connect(app.origin);
  await session.callTool({ name: 'report_task_started', arguments: { title: 'Left open', workerId: 'sam' } });
  await stream.waitFor(() => stream.events().length === 1);
  await session.close();
  await stream.waitFor(() => stream.events().length === 2);
  const [started, failed] = stream.events();
  expect(failed).toMatchObject({ type: 'task.failed', detail: 'The Codex session ended without reporting a result', workerId: 'sam', sessionId: started.sessionId });

  const finished = await connect(app.origin);
  await finished.callTool({ name: 'report_task_started', arguments: { title: 'Closed properly', workerId: 'sam' } });
  await finished.callTool({ name: 'report_task_completed', arguments: { result: 'Done.' } });
  await stream.waitFor(() => stream.events().length === 4);
  await finished.close();
  // Give a stray report time to arrive: the session ended after its own completion, so none may.
  await new Promise((resolve) => setTimeout(resolve, 500));
  expect(stream.events().slice(2).map((e) => e.type)).toEqual(['task.started', 'task.completed']);
  await stream.close();
});

test('a Codex session is a connected runtime while it runs; unregister_runtime takes it off the list at once', async () => {
  const before = new Set(app.managedOffice.state().runtimes.map((runtime) => runtime.id));
  const runtimes = async () => app.managedOffice.state().runtimes.filter((runtime) => !before.has(runtime.id)).map((runtime) => runtime.name);
  const session = await connect(app.origin);
  await vi.waitFor(async () => expect(await runtimes()).toEqual(['Codex']), { timeout: 5_000 });
  await session.callTool({ name: 'unregister_runtime', arguments: {} });
  expect(await runtimes()).toEqual([]);
  await session.callTool({ name: 'register_runtime', arguments: {} });
  expect(await runtimes()).toEqual(['Codex']);
  await session.close();
  await vi.waitFor(async () => expect(await runtimes()).toEqual([]), { timeout: 5_000 });

  // The same server inside one of the office's own tasks reports no runtime.
  const officeTask = await connect(app.origin, { QUORVANE_OFFICE_TASK: '1' });
  await officeTask.callTool({ name: 'report_tool_used', arguments: { tool: 'x', activity: 'y' } });
  expect(await runtimes()).toEqual([]);
  await officeTask.close();
});

/** Plays the office view's capture service: poll the pending list and answer each request. */
function fakeOfficeView(answer: (request: any) => Promise<void>) {
  let running = true;
  const seen = new Set<string>();
  void (async () => {
    while (running) {
      const { requests } = (await (await app.api('/local-api/captures/pending')).json()) as any;
      for (const request of requests) {
        if (seen.has(request.id)) continue;
        seen.add(request.id);
        await answer(request);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  })();
  return () => {
    running = false;
  };
}

const post = (pathname: string, body: unknown) =>
  app.api(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

test('a screenshot request goes through the capture queue and comes back as a saved file', async () => {
  const png = Buffer.from('89504e470d0a1a0a00000000', 'hex');
  const requests: any[] = [];
  const stop = fakeOfficeView(async (request) => {
    requests.push(request);
    await post(`/local-api/captures/${request.id}/result`, {
      dataUrl: `data:image/png;base64,${png.toString('base64')}`,
      metadata: { width: 1440, height: 900, sceneOnly: true },
    });
  });
  try {
    const result: any = await client.callTool({ name: 'capture_office_screenshot', arguments: {} });
    expect(result.isError).toBeFalsy();
    const saved = textOf(result);
    expect(saved.startsWith(path.join(app.dataDir, 'captures'))).toBe(true);
    expect(fs.readFileSync(saved)).toEqual(png);
    expect(requests).toEqual([{ id: expect.any(String), kind: 'screenshot', options: { format: 'png' } }]);
  } finally {
    stop();
  }
});

test("a recording the view cannot make fails with the view's reason", async () => {
  const stop = fakeOfficeView(async (request) => {
    expect(request).toMatchObject({ kind: 'recording', options: { durationSeconds: 2, fps: 30 } });
    await post(`/local-api/captures/${request.id}/fail`, { error: 'Scene recording is unavailable in this WebView' });
  });
  try {
    const result: any = await client.callTool({ name: 'record_office_video', arguments: { durationSeconds: 2 } });
    expect(result.isError).toBe(true);
    expect(textOf(result)).toContain('Scene recording is unavailable in this WebView');
  } finally {
    stop();
  }
});

test('with no office view answering, the request is withdrawn and the tool says why', async () => {
  const result: any = await client.callTool({ name: 'capture_office_screenshot', arguments: { format: 'webp' } });
  expect(result.isError).toBe(true);
  expect(textOf(result)).toMatch(/No office view answered the screenshot request in time/);
  expect(app.captures.pending()).toEqual([]);
}, 20_000);

test('without the secret file the tool says where it looked and what to do', async () => {
  const nowhere = path.join(app.root, 'no-data-here');
  const lost = await connect(app.origin, { QUORVANE_DATA_DIR: nowhere });
  try {
    const result: any = await lost.callTool({ name: 'report_task_started', arguments: { title: 'No secret' } });
    expect(result.isError).toBe(true);
    expect(textOf(result)).toBe(
      `Tellaro's local API secret is missing: ${path.join(nowhere, 'local-api-token')} does not exist. Start Tellaro once (it creates the file), or set QUORVANE_DATA_DIR to Tellaro's data folder.`,
    );
  } finally {
    await lost.close();
  }
});

test('with a secret that is not the companion\'s, the tool passes on the refusal', async () => {
  const elsewhere = path.join(app.root, 'other-data');
  fs.mkdirSync(elsewhere);
  fs.writeFileSync(path.join(elsewhere, 'local-api-token'), 'a'.repeat(64) === app.token ? 'b'.repeat(64) : 'a'.repeat(64));
  const stranger = await connect(app.origin, { QUORVANE_DATA_DIR: elsewhere });
  try {
    const result: any = await stranger.callTool({ name: 'report_tool_used', arguments: { tool: 'x' } });
    expect(result.isError).toBe(true);
    expect(textOf(result)).toMatch(/secret sent with this request is not the right one/);
  } finally {
    await stranger.close();
  }
});

test('workers are named by id: names become ids, an added worker is passed on with a note, other text is refused', async () => {
  const stream = await listen(`${app.origin}/local-api/office-events`, app.auth);
  try {
    const cases: Array<[given: string, id: string, note: boolean]> = [
      ['@Justin', 'jordan', false],
      [' VERA ', 'vera', false],
      ['@jordan', 'jordan', false],
      ['riley-ops', 'riley-ops', true],
      ['@Riley', 'riley', true],
    ];
    for (const [given, id, note] of cases) {
      const answer: any = await client.callTool({ name: 'report_task_started', arguments: { title: `For ${given}`, workerId: given } });
      await client.callTool({ name: 'report_tool_used', arguments: { tool: 'editor' } });
      await stream.waitFor(() => stream.events().some((e) => e.title === `For ${given}`) && stream.events().at(-1).type === 'tool.started');
      const [started, tool] = stream.events().slice(-2);
      expect([started.workerId, tool.workerId], given).toEqual([id, id]);
      expect(textOf(answer).includes('is not a built-in worker'), given).toBe(note);
    }

    // Refused before anything is sent: the session keeps its worker.
    const seen = stream.events().length;
    const refused: any = await client.callTool({ name: 'report_task_started', arguments: { title: 'Nobody', workerId: 'Vera Verification' } });
    expect(refused.isError).toBe(true);
    expect(textOf(refused)).toBe(
      '"Vera Verification" is not a worker id. Use one of maya, alex, sam, lena, jordan, vera, miles, or the permanent id of a worker added in the office (lower-case letters, digits and "-", shown as @id in the office).',
    );
    await client.callTool({ name: 'report_task_completed', arguments: { result: 'Done.' } });
    await stream.waitFor(() => stream.events().length === seen + 1);
    expect(stream.events().at(-1)).toMatchObject({ type: 'task.completed', workerId: 'riley' });
  } finally {
    await stream.close();
  }
});

test('with no office view listening, every report says the office is not open', async () => {
  await vi.waitFor(() => expect(app.hub.size).toBe(0), { timeout: 5000 });
  const reports = [
    { name: 'report_task_started', arguments: { title: 'Unseen', workerId: 'maya' } },
    { name: 'report_tool_used', arguments: { tool: 'browser' } },
    { name: 'report_artifact', arguments: { title: 'notes.md' } },
    { name: 'report_task_failed', arguments: { reason: 'No sources.' } },
    { name: 'report_task_completed', arguments: { result: 'Nothing.' } },
  ];
  for (const report of reports) {
    const answer: any = await client.callTool(report);
    expect(answer.isError, report.name).toBeFalsy();
    expect(textOf(answer), report.name).toBe(
      'The Tellaro office is not open, so nobody saw this report: no office view is listening. Carry on with the task; open Tellaro to watch the work.',
    );
  }
});

test('with no companion running, the tools say Tellaro is not running, in one sentence', async () => {
  // A port nothing listens on: bound, then closed.
  const net = await import('node:net');
  const free = net.createServer();
  await new Promise<void>((done) => free.listen(0, '127.0.0.1', done));
  const url = `http://127.0.0.1:${(free.address() as import('node:net').AddressInfo).port}`;
  await new Promise((done) => free.close(done));

  const lonely = await connect(url, { QUORVANE_CAPTURE_TIMEOUT_MS: '1000' });
  try {
    for (const call of [
      { name: 'report_task_started', arguments: { title: 'Nobody listens' } },
      { name: 'report_task_completed', arguments: { result: 'Done.' } },
      { name: 'capture_office_screenshot', arguments: {} },
    ]) {
      const result: any = await lonely.callTool(call);
      expect(result.isError, call.name).toBe(true);
      expect(textOf(result), call.name).toBe(`Tellaro is not running: nothing answers at ${url}, so the office cannot be reached. Start Tellaro to see the office.`);
    }
  } finally {
    await lonely.close();
  }
});

describe('the office plan tools', () => {
  const riley = [
    { action: 'workstation.create', parameters: { id: 'research-lab', name: 'Research Lab', type: 'research' } },
    { action: 'worker.create', parameters: { id: 'riley', name: 'Riley', role: 'researcher' } },
    { action: 'worker.assign', parameters: { workerId: 'riley', workstationId: 'research-lab' } },
  ];

  test('a plan is applied, shown, refused whole when one action is bad, and undone', async () => {
    const applied: any = await client.callTool({ name: 'apply_office_plan', arguments: { commands: riley } });
    expect(applied.isError).toBeFalsy();
    expect(textOf(applied)).toMatch(/^The office applied 3 actions \(revision \d+\)/);
    expect(app.managedOffice.state().assignments).toEqual({ riley: 'research-lab' });

    const shown = textOf(await client.callTool({ name: 'show_office', arguments: {} }));
    expect(shown).toContain('- @riley Riley (researcher, at research-lab)');
    expect(shown).toContain('- research-lab Research Lab (research, assigned to @riley)');
    expect(shown).toContain('- @jordan Justin');

    const revision = app.managedOffice.revision();
    const refused: any = await client.callTool({
      name: 'apply_office_plan',
      arguments: { commands: [riley[1], { action: 'worker.assign', parameters: { workerId: 'kim', workstationId: 'research-lab' } }] },
    });
    expect(refused.isError).toBe(true);
    expect(textOf(refused)).toMatch(/^Action 1 \("worker\.create"\) creates the worker "riley", which already exists/);
    expect(app.managedOffice.revision()).toBe(revision);

    const undone = textOf(await client.callTool({ name: 'undo_office_plan', arguments: {} }));
    expect(undone).toBe(`The office reverted the plan from codex (workstation.create, worker.create, worker.assign); it is now at revision ${revision + 1}.`);
    expect(app.managedOffice.state()).toMatchObject({ workers: [], workstations: [], assignments: {} });
    const nothing: any = await client.callTool({ name: 'undo_office_plan', arguments: {} });
    expect(nothing.isError).toBe(true);
    expect(textOf(nothing)).toMatch(/^There is nothing to undo/);
  });

  test('the session is a connected runtime while it runs, and gone when it ends', async () => {
    const before = new Set(app.managedOffice.runtimes.list().map((r) => r.id));
    const session = await connect(app.origin);
    const fresh = () => app.managedOffice.runtimes.list().filter((r) => !before.has(r.id));
    await vi.waitFor(() => expect(fresh()).toHaveLength(1), { timeout: 5000 });
    expect(fresh()[0]).toMatchObject({ name: 'Codex', status: 'connected', version: '1.0.0', projectPath: expect.stringMatching(/^\//) });
    await session.close();
    // Ended: off the list at once.
    await vi.waitFor(() => expect(fresh()).toEqual([]), { timeout: 5000 });
  });
});

describe('the skills Codex reads', () => {
  const skill = (name: string) => fs.readFileSync(path.join(REPO_ROOT, 'integration', name, 'SKILL.md'), 'utf8');
  const skills = ['quorvane-manager', 'quorvane-task-router'].map((name) => [name, skill(name)] as const);

  test.each(skills)('%s names only tools the server offers, and offers only employee commands', async (_name, text) => {
    const offered = new Set((await client.listTools()).tools.map((t) => t.name));
    const named = [...text.matchAll(/`([a-z]+(?:_[a-z]+)+)`/g)].map((m) => m[1]).filter((n) => n !== 'quorvane_manager');
    expect(named.length).toBeGreaterThan(0);
    expect(named.filter((n) => !offered.has(n))).toEqual([]);
    // A command shown in code style is one the user can use: the employee commands the task tools
    // serve, and "/office", which the plan tools serve.
    const served = new Set([...BUILTIN_OFFICE_WORKERS.flatMap((w) => w.commands), 'office']);
    const shown = [...text.matchAll(/`\/([a-z]+)/g)].map((m) => m[1]);
    expect(shown.filter((c) => !served.has(c))).toEqual([]);
  });

  test('every plan action a skill names is one the office takes, and neither calls a served tool or the "/office" commands unavailable', async () => {
    const offered = (await client.listTools()).tools.map((t) => t.name);
    for (const [name, text] of skills) {
      const actions = [...text.matchAll(/`([a-z]+\.[a-z]+)`/g)].map((m) => m[1]);
      expect(actions.filter((action) => !(OFFICE_ACTIONS as readonly string[]).includes(action)), name).toEqual([]);
      const unavailable = text.split(/\n\s*\n/).filter((paragraph) => /not available/i.test(paragraph)).join('\n');
      expect(unavailable, name).not.toMatch(/\/office/);
      for (const tool of offered) expect(unavailable, `${name} calls ${tool} unavailable`).not.toContain(tool);
    }
    // Each "/office" command the manager maps is reached through a served tool.
    const rows = skill('quorvane-manager').split('\n').filter((line) => line.startsWith('| `/office'));
    expect(rows.length).toBeGreaterThanOrEqual(7);
    for (const row of rows) expect(offered.some((tool) => row.split('|')[2].includes(`\`${tool}\``)), row).toBe(true);
  });

  test("the router's table gives every built-in worker its id, its lane's task type and its commands", () => {
    const rows = skill('quorvane-task-router')
      .split('\n')
      .filter((line) => /^\| [a-z]+ \|/.test(line) && !line.startsWith('| Worker id'))
      .map((line) => line.split('|').slice(1, -1).map((cell) => cell.trim()));
    expect(
      rows.map(([id, , command, also, taskType]) => ({
        id,
        taskType,
        commands: [...`${command} ${also}`.matchAll(/\/([a-z]+)/g)].map((m) => m[1]),
      })),
    ).toEqual(BUILTIN_OFFICE_WORKERS.map(({ id, taskType, commands }) => ({ id, taskType, commands: [...commands] })));
  });
});
