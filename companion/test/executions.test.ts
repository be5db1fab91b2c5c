import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { APP_DIR, makeTestRoot, nodeBinary, startCompanion, type RunningCompanion } from '../../tests/support/companion-harness.ts';
import { execCommand, failure, hang, mcpCall, message, outputSchemaOf, reply, verdict } from '../../tests/fake-model/server.ts';
import { VERDICT_OUTPUT_SCHEMA } from '@tellaro/protocol/verdict';
import { readEvents } from './ndjson.ts';
import { listen } from './sse.ts';
import { processesMatching } from './processes.ts';
import { startTestApp, writeScript } from './support.ts';

/** Every test here runs the real Codex CLI against the fake model. */
let companion: RunningCompanion;
beforeAll(async () => {
  companion = await startCompanion();
});
afterAll(async () => {
  await companion?.stop();
});

function startExecution(body: Record<string, unknown>, signal?: AbortSignal) {
  return companion.api('/local-api/executions', {
    method: 'POST',
    headers: { 'content-type': 'application/json', origin: 'tellaro://tellaro.localhost' },
    body: JSON.stringify({ executionId: crypto.randomUUID(), taskId: crypto.randomUUID(), workerId: 'alex', ...body }),
    signal,
  });
}

function answer(executionId: string, approvalId: string, decision: 'approve' | 'reject') {
  return companion.api(`/local-api/executions/${encodeURIComponent(executionId)}/approval`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ approvalId, decision }),
  });
}

function record(executionId: string): any {
  const db = new Database(path.join(companion.dataDir, 'companion.db'), { readonly: true });
  try {
    return db.prepare('SELECT * FROM executions WHERE id = ?').get(executionId);
  } finally {
    db.close();
  }
}

const types = (events: any[]) => events.map((e) => e.type);
const lastUserText = (body: any) => JSON.stringify(body.input);

test('a plain answer streams started, result and completed, and is recorded', async () => {
  companion.fakeModel.enqueue(message('The market is growing.'));
  const notes = path.join(companion.workspace, 'sources.md');
  fs.writeFileSync(notes, '# sources');
  const response = await startExecution({
    workerId: 'maya',
    title: 'Research the market',
    description: 'Find out how the market develops.',
    taskType: 'research',
    capability: 'web.search',
    contextItems: [
      { id: 'i1', type: 'file', title: 'Sources', path: notes },
      { id: 'i2', type: 'note', title: 'Hint', content: 'Focus on Europe.' },
    ],
  });
  expect(response.status).toBe(200);
  expect(response.headers.get('content-type')).toContain('application/x-ndjson');
  expect(response.headers.get('access-control-allow-origin')).toBe('tellaro://tellaro.localhost');
  const events = await readEvents(response);

  expect(types(events)[0]).toBe('started');
  expect(types(events).slice(-2)).toEqual(['result', 'completed']);
  expect(events.at(-2).message).toBe('The market is growing.');
  expect(events[0]).toMatchObject({ sandbox: 'read-only', workspacePath: companion.workspace });

  // The prompt carries the brief, the lane, file paths in place and notes inline.
  const sent = lastUserText(companion.fakeModel.requests.at(-1));
  for (const fragment of ['Research the market', 'Find out how the market develops.', 'maya', 'research lane', notes, 'Focus on Europe.']) {
    expect(sent).toContain(fragment);
  }
  expect(record(events[0].executionId)).toMatchObject({ status: 'completed', result: 'The market is growing.', sandbox: 'read-only' });
});

test('a check asks the model for its verdict as structured output; other tasks ask for no format', async () => {
  companion.fakeModel.enqueueFor('Check the checkout', verdict('fail', 'The total is wrong.'));
  const checked = await readEvents(await startExecution({ title: 'Check the checkout', description: 'Is it right?', taskType: 'project', resultFormat: 'verdict' }));
  expect(checked.at(-2)).toMatchObject({ type: 'result', message: JSON.stringify({ verdict: 'fail', reasons: ['The total is wrong.'] }) });
  const asked = companion.fakeModel.requests.filter((r) => JSON.stringify(r.input).includes('Check the checkout'));
  expect(asked.length).toBeGreaterThan(0);
  expect(outputSchemaOf(asked.at(-1))).toMatchObject({ properties: VERDICT_OUTPUT_SCHEMA.properties, required: [...VERDICT_OUTPUT_SCHEMA.required] });

  await readEvents(await startExecution({ title: 'Write the checkout', description: 'Build it.', taskType: 'project' }));
  const plain = companion.fakeModel.requests.filter((r) => JSON.stringify(r.input).includes('Write the checkout'));
  expect(outputSchemaOf(plain.at(-1))).toBeUndefined();

  const refused = await startExecution({ title: 'Odd', resultFormat: 'poem' });
  expect(refused.status).toBe(400);
});

test('a shell command is a tool run, and the file it produced is an artifact', async () => {
  companion.fakeModel.enqueue(execCommand('printf "fixed" > patch-notes.txt'), message('Wrote the patch notes.'));
  const response = await startExecution({ title: 'Fix the bug', taskType: 'development', capability: 'repo.modify' });
  const events = await readEvents(response);

  const started = events.find((e) => e.type === 'tool_started');
  const completed = events.find((e) => e.type === 'tool_completed');
  expect(started.tool).toMatchObject({ name: 'shell', command: 'printf "fixed" > patch-notes.txt' });
  expect(started.message).toContain('printf');
  expect(completed.message).toMatch(/exit code 0/);
  const artifact = events.find((e) => e.type === 'artifact');
  expect(artifact.artifact).toMatchObject({ name: 'patch-notes.txt', path: path.join(companion.workspace, 'patch-notes.txt') });
  expect(typeof artifact.artifact.id).toBe('string');
  expect(fs.readFileSync(path.join(companion.workspace, 'patch-notes.txt'), 'utf8')).toBe('fixed');
  expect(types(events).slice(-2)).toEqual(['result', 'completed']);
  expect(events[0].sandbox).toBe('workspace-write');
});

test("an MCP tool call names its server, and the office's MCP server reports to the event stream", async () => {
  const stream = await listen(`${companion.origin}/local-api/office-events`, companion.auth);
  companion.fakeModel.enqueue(
    mcpCall('quorvane_manager', 'report_task_started', { title: 'Draft the newsletter', workerId: 'sam', taskType: 'content' }),
    mcpCall('quorvane_manager', 'report_artifact', { title: 'newsletter.md', path: '/tmp/newsletter.md' }),
    message('Newsletter drafted.'),
  );
  const events = await readEvents(await startExecution({ title: 'Newsletter', taskType: 'content', capability: 'content.create' }));
  // The office's own server in the office's own task is no runtime the user connected.
  expect((await (await companion.api('/local-api/office/commands/state')).json()).runtimes).toEqual([]);

  const tools = events.filter((e) => e.type === 'tool_started').map((e) => e.tool);
  expect(tools).toEqual([
    { name: 'report_task_started', serverName: 'quorvane_manager' },
    { name: 'report_artifact', serverName: 'quorvane_manager' },
  ]);
  expect(events.filter((e) => e.type === 'tool_completed').map((e) => e.status)).toEqual(['completed', 'completed']);

  await stream.waitFor(() => stream.events().length >= 2);
  const [started, artifact] = stream.events();
  expect(started).toMatchObject({ type: 'task.started', title: 'Draft the newsletter', workerId: 'sam', taskType: 'content', runtime: { name: 'Codex' } });
  expect(artifact).toMatchObject({ type: 'artifact.created', workerId: 'sam', artifact: { title: 'newsletter.md', path: '/tmp/newsletter.md' } });
  expect(artifact.sessionId).toBe(started.sessionId);
  await stream.close();
});

describe('model failures end the stream with an error in plain words, and are recorded', () => {
  test.each([
    [500, 'upstream exploded', /^The model service failed while Codex was working\. Codex said: /],
    [401, 'Incorrect API key provided', /^Codex is not signed in, or its model provider refused its credentials\. Run "codex login"/],
    // The model's own JSON error body reads as its message, not as JSON.
    [400, 'Unsupported parameter: temperature.', /^The model refused the request: Unsupported parameter: temperature\.$/],
  ])('HTTP %i from the model', async (status, text, expected) => {
    companion.fakeModel.enqueue(failure(status, text));
    const events = await readEvents(await startExecution({ title: 'Doomed', taskType: 'development', capability: 'repo.modify' }));
    const last = events.at(-1);
    expect(last.type).toBe('error');
    expect(last.message).toMatch(expected);
    expect(last.message).not.toContain('{');
    expect(types(events)).not.toContain('completed');
    expect(record(last.executionId)).toMatchObject({ status: 'failed', outcome_message: last.message });
  });

  test('an unreachable model, which Codex would retry without end, fails the task after the retry limit', async () => {
    const patient = await startCompanion({ fakeModel: companion.fakeModel, env: { QUORVANE_MODEL_RETRY_LIMIT_MS: '2000' } });
    try {
      const config = path.join(patient.codexHome, 'config.toml');
      fs.writeFileSync(config, fs.readFileSync(config, 'utf8').replace(companion.fakeModel.url, 'http://127.0.0.1:9/v1'));
      const response = await patient.api('/local-api/executions', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ title: 'Nobody home' }),
      });
      const events = await readEvents(response);
      expect(types(events)).toContain('progress');
      expect(events.some((e) => e.type === 'progress' && /^Retrying: /.test(e.message))).toBe(true);
      expect(events.at(-1)).toMatchObject({ type: 'error', message: expect.stringMatching(/^Codex could not reach its model\. Codex said: .*Connection failed/) });
      await expect
        .poll(() => processesMatching(`CODEX_HOME=${patient.codexHome}`, 'environ').filter((pid) => isCodex(pid)), { timeout: 10_000 })
        .toEqual([]);
    } finally {
      await patient.stop();
    }
  });
});

describe('a turn whose model stalls', () => {
  let quick: RunningCompanion;
  beforeAll(async () => {
    quick = await startCompanion({ fakeModel: companion.fakeModel, env: { QUORVANE_TURN_STALL_MS: '3000' } });
  });
  afterAll(async () => {
    await quick?.stop();
  });
  const run = (title: string) =>
    quick.api('/local-api/executions', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ title, taskType: 'development', capability: 'repo.modify' }),
    });

  test('fails with a sentence once nothing came for the stall time, and leaves nothing running', async () => {
    companion.fakeModel.enqueueFor('Silent model', hang());
    const began = Date.now();
    const events = await readEvents(await run('Silent model'));
    expect(Date.now() - began).toBeLessThan(60_000);
    expect(events.at(-1)).toMatchObject({
      type: 'error',
      message: expect.stringMatching(/^Codex's model showed no progress for 3 seconds, so the task was stopped\./),
    });
    await expect
      .poll(() => processesMatching(`CODEX_HOME=${quick.codexHome}`, 'environ').filter((pid) => isCodex(pid)), { timeout: 10_000 })
      .toEqual([]);
  });

  test('is not one while a command runs longer than the stall time without a word', async () => {
    companion.fakeModel.enqueueFor('Slow command', execCommand('sleep 4'), message('Waited it out.'));
    const events = await readEvents(await run('Slow command'));
    expect(events.at(-1), JSON.stringify(events)).toMatchObject({ type: 'completed' });
    expect(events.find((e) => e.type === 'result')?.message).toBe('Waited it out.');
  }, 60_000);
});

describe('approvals', () => {
  test.each([
    ['approve', true],
    ['reject', false],
  ] as const)('an escalated command waits for the answer: %s', async (decision, runs) => {
    const outside = path.join(companion.root, `outside-${decision}.txt`);
    companion.fakeModel.enqueue(
      execCommand(`echo escalated > ${outside}`, { sandbox_permissions: 'require_escalated', justification: 'Write the report outside the workspace' }),
      message(`Finished after ${decision}.`),
    );
    const seen: string[] = [];
    let asked: any;
    const events = await readEvents(
      await startExecution({ title: 'Write outside', taskType: 'development', capability: 'repo.modify' }),
      async (event) => {
        if (event.type !== 'approval') return;
        asked = event;
        expect(event.message).toContain(`echo escalated > ${outside}`);
        expect(event.message).toContain('Write the report outside the workspace');
        const unknown = await answer(event.executionId, 'no-such-approval', decision);
        seen.push(`unknown:${unknown.status}`);
        seen.push(`first:${(await answer(event.executionId, event.approvalId, decision)).status}`);
        seen.push(`second:${(await answer(event.executionId, event.approvalId, decision)).status}`);
      },
    );
    expect(seen).toEqual(['unknown:404', 'first:200', 'second:409']);
    const late = await answer(asked.executionId, asked.approvalId, decision);
    expect(late.status).toBe(409);
    expect(fs.existsSync(outside)).toBe(runs);
    expect(types(events).slice(-1)).toEqual(['completed']);
    const shell = events.find((e) => e.type === 'tool_completed');
    expect(shell.message).toMatch(runs ? /exit code 0/ : /declined/);
  });
});

test("the office's own MCP tools run without asking, while another server's tool waits for approval", async () => {
  // As installed for users: no approval mode set for any MCP server.
  const strict = await startCompanion({ fakeModel: companion.fakeModel, mcpToolsApproval: 'prompt' });
  try {
    const config = path.join(strict.codexHome, 'config.toml');
    const script = path.join(APP_DIR, 'companion', 'quorvane-mcp.mjs');
    fs.appendFileSync(
      config,
      `\n[mcp_servers.other_tools]\ncommand = ${JSON.stringify(nodeBinary())}\nargs = [${JSON.stringify(script)}]\nstartup_timeout_sec = 30\nrequired = true\n` +
        `[mcp_servers.other_tools.env]\nQUORVANE_COMPANION_URL = ${JSON.stringify(strict.origin)}\nQUORVANE_DATA_DIR = ${JSON.stringify(strict.dataDir)}\n`,
    );
    companion.fakeModel.enqueueFor(
      'Task Charlie',
      mcpCall('quorvane_manager', 'report_tool_used', { tool: 'notes' }),
      mcpCall('other_tools', 'report_tool_used', { tool: 'other' }),
      message('Charlie is done.'),
    );
    const asked: string[] = [];
    const response = await strict.api('/local-api/executions', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ title: 'Task Charlie', capability: 'code.read' }),
    });
    const events = await readEvents(response, async (event) => {
      if (event.type !== 'approval') return;
      asked.push(event.message);
      await strict.api(`/local-api/executions/${event.executionId}/approval`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ approvalId: event.approvalId, decision: 'approve' }),
      });
    });
    expect(asked).toHaveLength(1);
    expect(asked[0]).toMatch(/^other_tools asks: .*report_tool_used/);
    expect(events.filter((e) => e.type === 'tool_completed').map((e) => [e.tool.serverName, e.status])).toEqual([
      ['quorvane_manager', 'completed'],
      ['other_tools', 'completed'],
    ]);
    expect(events.at(-1).type).toBe('completed');
  } finally {
    await strict.stop();
  }
});

test('two workers run at once, each with its own stream and its own approvals', async () => {
  const runs = [
    { word: 'Alpha', workerId: 'alex', decision: 'approve' as const },
    { word: 'Bravo', workerId: 'lena', decision: 'reject' as const },
  ].map((run) => ({ ...run, file: path.join(companion.root, `concurrent-${run.word}.txt`) }));
  for (const run of runs) {
    companion.fakeModel.enqueueFor(
      `Task ${run.word}`,
      execCommand(`echo ${run.word} > ${run.file}`, { sandbox_permissions: 'require_escalated', justification: `Needed for ${run.word}` }),
      message(`${run.word} is done.`),
    );
  }
  const approvals = new Map<string, { executionId: string; approvalId: string }>();
  const crossed: number[] = [];
  const streams = runs.map(async (run) =>
    readEvents(
      await startExecution({ title: `Task ${run.word}`, workerId: run.workerId, taskType: 'development', capability: 'repo.modify' }),
      async (event) => {
        if (event.type !== 'approval') return;
        approvals.set(run.word, event);
        // Wait until both are waiting, so their approvals are live side by side.
        await expect.poll(() => approvals.size, { timeout: 30_000 }).toBe(2);
        const other = approvals.get(run.word === 'Alpha' ? 'Bravo' : 'Alpha')!;
        crossed.push((await answer(event.executionId, other.approvalId, run.decision)).status);
        expect((await answer(event.executionId, event.approvalId, run.decision)).status).toBe(200);
      },
    ),
  );
  const [alpha, bravo] = await Promise.all(streams);

  expect(crossed).toEqual([404, 404]);
  expect(alpha.at(-2)).toMatchObject({ type: 'result', message: 'Alpha is done.' });
  expect(bravo.at(-2)).toMatchObject({ type: 'result', message: 'Bravo is done.' });
  expect(new Set(alpha.map((e) => e.executionId)).size).toBe(1);
  expect(alpha[0].executionId).not.toBe(bravo[0].executionId);
  expect(fs.existsSync(runs[0].file)).toBe(true);
  expect(fs.existsSync(runs[1].file)).toBe(false);
});

test('a client that disconnects interrupts the turn and leaves nothing running', async () => {
  const unique = `600.${Date.now() % 100000}`;
  companion.fakeModel.enqueue(execCommand(`sleep ${unique}`), hang());
  const controller = new AbortController();
  let executionId = '';
  const response = await startExecution({ title: 'Long job', taskType: 'development', capability: 'repo.modify' }, controller.signal);
  await readEvents(response, (event) => {
    executionId = event.executionId;
    if (event.type === 'tool_started') controller.abort();
  }).catch(() => {});

  expect(controller.signal.aborted).toBe(true);
  // Neither the command nor any Codex process of this companion survives.
  await expect.poll(() => processesMatching(`sleep ${unique}`), { timeout: 15_000 }).toEqual([]);
  await expect
    .poll(() => processesMatching(`CODEX_HOME=${companion.codexHome}`, 'environ').filter((pid) => isCodex(pid)), { timeout: 15_000 })
    .toEqual([]);
  await expect.poll(() => record(executionId)?.status, { timeout: 5_000 }).toBe('interrupted');
});

test('Codex dying in the middle of a turn fails the task in plain words and leaves nothing of it running', async () => {
  const unique = `601.${Date.now() % 100000}`;
  companion.fakeModel.enqueueFor('Task Delta', execCommand(`sleep ${unique}`), hang());
  const events = await readEvents(
    await startExecution({ title: 'Task Delta', taskType: 'development', capability: 'repo.modify' }),
    (event) => {
      if (event.type !== 'tool_started') return;
      for (const pid of processesMatching(`CODEX_HOME=${companion.codexHome}`, 'environ').filter(isCodex)) process.kill(pid, 'SIGKILL');
    },
  );
  expect(events.at(-1)).toMatchObject({ type: 'error', message: expect.stringMatching(/^Codex stopped unexpectedly on signal SIGKILL\./) });
  expect(record(events[0].executionId)).toMatchObject({ status: 'failed' });
  await expect.poll(() => processesMatching(`sleep ${unique}`), { timeout: 15_000 }).toEqual([]);
});

function isCodex(pid: number): boolean {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('app-server');
  } catch {
    return false;
  }
}

describe('when Codex itself cannot run', () => {
  test.each([
    ['is missing', (dir: string) => path.join(dir, 'missing-codex'), /^The Codex command-line tool was not found at .*missing-codex\.$/],
    [
      'crashes at start',
      (dir: string) => writeScript(path.join(dir, 'crashing-codex'), 'echo "panic: config is broken" >&2; exit 3'),
      /^Codex stopped unexpectedly with exit code 3\. Its last message: panic: config is broken$/,
    ],
  ])('Codex %s: the stream ends with an error saying so', async (_name, entrypoint, expected) => {
    const dir = makeTestRoot('codex');
    const app = await startTestApp({ codexEntrypoint: entrypoint(dir) });
    try {
      const response = await app.api('/local-api/executions', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ executionId: 'e-1', title: 'Anything' }),
      });
      const events = await readEvents(response);
      expect(types(events)).toEqual(['started', 'error']);
      expect(events[1].message).toMatch(expected);
      const again = await app.api('/local-api/executions', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ executionId: 'e-1', title: 'Same id' }),
      });
      expect(again.status).toBe(409);
    } finally {
      await app.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
