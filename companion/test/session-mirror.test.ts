import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import { execCommand, message, startFakeModel, type FakeModel } from '../../tests/fake-model/server.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import { AppendedLines } from '../src/session-mirror/line-reader.ts';
import { SessionMirror } from '../src/session-mirror/session-mirror.ts';
import { translateRecord, type MirroredSession } from '../src/session-mirror/session-translator.ts';
import { codexUserHome, runCodexExec, sessionFiles } from './codex-session.ts';
import { startTestApp, type TestApp } from './support.ts';

describe('appended lines', () => {
  const root = makeTestRoot('lines');
  afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

  test('only what was appended is read; a line still being written waits; a rewritten file starts over', () => {
    const file = path.join(root, 'session.jsonl');
    fs.writeFileSync(file, '{"a":1}\n{"b":');
    const reader = new AppendedLines({ file });
    expect(reader.read()).toEqual(['{"a":1}']);
    expect(reader.read()).toEqual([]);
    fs.appendFileSync(file, '2}\n\n');
    expect(reader.read()).toEqual(['{"b":2}']);
    // "é" is two bytes; split across two writes it still comes out whole.
    const e = Buffer.from('é');
    fs.appendFileSync(file, Buffer.concat([Buffer.from('{"c":"'), e.subarray(0, 1)]));
    expect(reader.read()).toEqual([]);
    fs.appendFileSync(file, Buffer.concat([e.subarray(1), Buffer.from('"}\n')]));
    expect(reader.read()).toEqual(['{"c":"é"}']);
    fs.writeFileSync(file, '{"d":4}\n');
    expect(reader.read()).toEqual(['{"d":4}']);
  });

  test('a file followed from its end yields only lines written later', () => {
    const file = path.join(root, 'old.jsonl');
    fs.writeFileSync(file, '{"old":true}\n');
    const reader = new AppendedLines({ file, fromEnd: true });
    fs.appendFileSync(file, '{"new":true}\n');
    expect(reader.read()).toEqual(['{"new":true}']);
  });
});

describe('records', () => {
  const fresh = (): MirroredSession => ({ selfReporting: false, awaitingTitle: false });
  const line = (type: string, payload: unknown) => JSON.stringify({ timestamp: 't', type, payload });
  const start = line('event_msg', { type: 'task_started', turn_id: 't1' });
  const user = line('event_msg', { type: 'item_completed', item: { type: 'UserMessage', content: [{ type: 'text', text: 'Fix the login' }] } });

  test('unknown records and broken lines change nothing', () => {
    const session = fresh();
    for (const text of ['not json', '[]', '{"type":"event_msg"}', line('world_state', { full: true }), line('event_msg', { type: 'token_count' }), line('future_kind', {})]) {
      expect(translateRecord(session, text)).toEqual([]);
    }
    expect(session).toEqual(fresh());
  });

  test("a session that calls the office's own tools is left to them", () => {
    const session = fresh();
    translateRecord(session, start);
    expect(translateRecord(session, user)).toEqual([]);
    const office = line('response_item', { type: 'function_call', namespace: 'mcp__quorvane_manager', name: 'report_task_started', arguments: '{}' });
    expect(translateRecord(session, office)).toEqual([]);
    expect(translateRecord(session, line('event_msg', { type: 'task_complete', last_agent_message: 'x' }))).toEqual([]);
  });

  test('a stopped turn is reported as failed', () => {
    const session = fresh();
    translateRecord(session, start);
    translateRecord(session, user);
    expect(translateRecord(session, line('event_msg', { type: 'turn_aborted' })).map((e) => e.type)).toEqual(['task.started', 'task.failed']);
  });
});

describe('sessions written by the real Codex CLI', () => {
  let app: TestApp;
  let model: FakeModel;
  let user: ReturnType<typeof codexUserHome>;
  let mirror: SessionMirror;
  const published: any[] = [];

  beforeAll(async () => {
    app = await startTestApp();
    const publish = app.hub.publish.bind(app.hub);
    app.hub.publish = (event) => (published.push(event), publish(event));
    model = await startFakeModel();
    user = codexUserHome(model);
    mirror = new SessionMirror({ codexHome: user.codexHome, hub: app.hub, db: app.db, office: app.managedOffice, intervalMs: 100 });
    mirror.start();
  });
  afterAll(async () => {
    mirror?.stop();
    await model?.close();
    await app?.close();
    fs.rmSync(user.root, { recursive: true, force: true });
  });

  const ofSession = (id: string) => published.filter((e) => e.sessionId === id);

  test("a terminal session shows as started, tool used and completed, for the worker its command calls", async () => {
    model.enqueue(execCommand('echo hello'), message('All done here.'));
    const run = await runCodexExec(user, '/research Find the sources');
    expect(run.code, run.stderr.slice(-1000)).toBe(0);
    await vi.waitFor(() => expect(published.some((e) => e.type === 'task.completed')).toBe(true), { timeout: 10_000 });
    const events = ofSession(published[0].sessionId);
    expect(events.map((e) => e.type)).toEqual(['task.started', 'tool.started', 'task.completed']);
    expect(events[0]).toMatchObject({ title: '/research Find the sources', workerId: 'maya', runtime: { id: 'codex', name: 'Codex' }, workspacePath: user.workspace });
    expect(events[1]).toMatchObject({ tool: 'shell', activity: 'Running echo hello', workerId: 'maya' });
    expect(events[2]).toMatchObject({ result: 'All done here.', workerId: 'maya' });
  }, 120_000);

  test("a session in a folder assigned to a worker is that worker's; without either it is Alex's", async () => {
    const assign = await app.api(ROUTES.officeCommands, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        source: 'test',
        commands: [{ action: 'tool.assign', parameters: { toolId: 'codex', workerId: 'lena', workstationId: 'design-desk', workspacePath: user.workspace } }],
      }),
    });
    expect(assign.status).toBe(200);
    published.length = 0;
    model.enqueue(message('Drawn.'));
    expect((await runCodexExec(user, '/research but in the design folder')).code).toBe(0);
    await vi.waitFor(() => expect(published.map((e) => e.type)).toContain('task.completed'), { timeout: 10_000 });
    expect(new Set(published.map((e) => e.workerId))).toEqual(new Set(['lena']));

    const files = sessionFiles(user.codexHome);
    expect(files.length).toBe(2);
    // Copied under a new name into the sessions folder: a new session file, read from its start.
    published.length = 0;
    const elsewhere = user.workspace + '-moved';
    const copy = path.join(path.dirname(files[0]), 'rollout-copy.jsonl');
    const first = files.find((f) => fs.readFileSync(f, 'utf8').includes('/research Find the sources'))!;
    fs.writeFileSync(copy, fs.readFileSync(first, 'utf8').replaceAll(user.workspace, elsewhere).replaceAll('/research Find', 'Find'));
    await vi.waitFor(() => expect(published.map((e) => e.type)).toContain('task.completed'), { timeout: 10_000 });
    expect(new Set(published.map((e) => e.workerId))).toEqual(new Set(['alex']));
  }, 120_000);

  test('a session that calls a worker with @ reaches that worker, by id, name or an alias the office gave it', async () => {
    const aliases = await app.api(ROUTES.officeCommands, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ source: 'test', commands: [{ action: 'worker.update', parameters: { id: 'jordan', aliases: ['planner'] } }] }),
    });
    expect(aliases.status).toBe(200);
    const [first] = sessionFiles(user.codexHome).filter((f) => fs.readFileSync(f, 'utf8').includes('/research Find the sources'));
    const cases = [
      ['@justin Find', 'jordan'],
      ['@jordan Find', 'jordan'],
      ['@planner Find', 'jordan'],
      ['/planner Find', 'jordan'],
      ['@maya Find', 'maya'],
      ['@nobody Find', 'alex'],
    ];
    for (const [index, [words, worker]] of cases.entries()) {
      published.length = 0;
      // Copied under a new name into the sessions folder, out of any assigned folder: a new session, read from its start.
      const copy = path.join(path.dirname(first), `rollout-called-${index}.jsonl`);
      fs.writeFileSync(copy, fs.readFileSync(first, 'utf8').replaceAll(user.workspace, `${user.workspace}-called`).replaceAll('/research Find', words));
      await vi.waitFor(() => expect(published.map((e) => e.type)).toContain('task.completed'), { timeout: 10_000 });
      expect([words, new Set(published.map((e) => e.workerId))]).toEqual([words, new Set([worker])]);
    }
  }, 120_000);

  test('files there before the mirror started are not replayed, and runs the companion started itself are not mirrored', async () => {
    const files = sessionFiles(user.codexHome);
    const later = new SessionMirror({ codexHome: user.codexHome, hub: app.hub, db: app.db, office: app.managedOffice, intervalMs: 50 });
    mirror.stop();
    published.length = 0;
    later.start();
    try {
      const text = fs.readFileSync(files[0], 'utf8');
      const id = /"id":"([^"]+)"/.exec(text)![1];
      app.db
        .prepare(`INSERT INTO executions (id, title, workspace_path, sandbox, status, thread_id, created_at) VALUES ('e-own', 'own', '/w', 'read-only', 'running', ?, 'now')`)
        .run(id);
      fs.writeFileSync(path.join(path.dirname(files[0]), 'rollout-own.jsonl'), text);
      await new Promise((resolve) => setTimeout(resolve, 500));
      later.poll();
      expect(published).toEqual([]);
    } finally {
      later.stop();
    }
  });
});
