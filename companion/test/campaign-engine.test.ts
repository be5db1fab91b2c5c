import fs from 'node:fs';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { ROUTES, campaignActionPath, campaignOperationPath, campaignOperationResultPath } from '@tellaro/protocol/paths';
import type { CampaignOperation, CampaignStateReply, MilestonesReply } from '@tellaro/protocol/campaigns';
import { makeTestRoot, startCompanion, type RunningCompanion } from '../../tests/support/companion-harness.ts';
import { execCommand, hang, held, message, reply, startFakeModel, type FakeModel } from '../../tests/fake-model/server.ts';
import { processesMatching } from './processes.ts';

/** Every run here is the real Codex CLI against the fake model, started by the built companion. */
let companion: RunningCompanion;
let project: string;
beforeAll(async () => {
  companion = await startCompanion();
  project = path.join(companion.root, 'my project');
  fs.mkdirSync(project);
});
afterAll(async () => {
  await companion?.stop();
});

async function post(on: RunningCompanion, pathname: string, body: unknown = {}) {
  const answer = await on.api(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  return { status: answer.status, body: await answer.json() };
}

async function state(on: RunningCompanion = companion): Promise<CampaignStateReply> {
  return (await on.api(ROUTES.campaignState)).json();
}

async function milestones(on: RunningCompanion = companion): Promise<MilestonesReply['milestones']> {
  return ((await (await on.api(ROUTES.campaignMilestones)).json()) as MilestonesReply).milestones;
}

async function createCampaign(on: RunningCompanion, body: Record<string, unknown>): Promise<string> {
  const created = await post(on, ROUTES.campaigns, { title: 'Checkout', objective: 'Ship a one-click checkout.', workspacePath: project, allowExternalDelivery: false, ...body });
  expect(created.status, JSON.stringify(created.body)).toBe(201);
  return created.body.id;
}

async function operations(campaignId: string, on: RunningCompanion = companion): Promise<CampaignOperation[]> {
  // The tests act on the latest campaign, whose operations the state lists with every field.
  return (await state(on)).operations.filter((operation) => operation.campaignId === campaignId) as CampaignOperation[];
}

async function operationWith(campaignId: string, type: string, on: RunningCompanion = companion): Promise<CampaignOperation> {
  return (await operations(campaignId, on)).find((operation) => operation.type === type)!;
}

/** Waits until the operation of that type reaches the status (runs take a few seconds each). */
async function settle(campaignId: string, type: string, status: string, on: RunningCompanion = companion): Promise<CampaignOperation> {
  await expect.poll(async () => (await operationWith(campaignId, type, on)).status, { timeout: 60_000, interval: 200 }).toBe(status);
  return operationWith(campaignId, type, on);
}

const promptsContaining = (model: FakeModel, text: string) => model.requests.filter((request) => JSON.stringify(request.input).includes(text));

async function stopActive(on: RunningCompanion = companion) {
  for (const campaign of (await state(on)).campaigns) if (campaign.status === 'active') await post(on, campaignActionPath(campaign.id, 'cancel'));
}

describe('approval mode: runs wait for approval and each stage builds on the last', () => {
  let campaignId: string;
  beforeAll(async () => {
    campaignId = await createCampaign(companion, { campaignType: 'software', mode: 'approval' });
  });
  afterAll(() => stopActive());

  test('a stage runs through Codex in the project, its result is kept in the record and in a file', async () => {
    const requirements = 'Requirements: "one click" {no forms}\nSecond line.';
    companion.fakeModel.enqueueFor('Write the requirements and plan', message(requirements));
    expect(await post(companion, campaignActionPath(campaignId, 'tick'))).toEqual({ status: 200, body: { ok: true, started: 1 } });

    const done = await settle(campaignId, 'requirements', 'awaiting_approval');
    expect(done).toMatchObject({ workerId: 'jordan', result: requirements });
    expect(done.error).toBeUndefined();
    expect(done.artifactPath!.startsWith(path.join(project, 'quorvane-output') + path.sep)).toBe(true);
    expect(fs.readFileSync(done.artifactPath!, 'utf8')).toBe(requirements);
    // The later stages have not started: one step runs one stage.
    expect((await operations(campaignId)).filter((o) => o.stage > 0).map((o) => o.status)).toEqual(['ready', 'ready', 'ready', 'ready']);

    const [prompt] = promptsContaining(companion.fakeModel, 'Write the requirements and plan');
    expect(JSON.stringify(prompt.input)).toContain('Ship a one-click checkout.');
    expect((await state()).activeProject).toEqual({ name: 'my project', projectRoot: project, outputRoot: path.join(project, 'quorvane-output') });
  });

  test('the next stage waits until the earlier results are approved, then builds only on them', async () => {
    const before = companion.fakeModel.requests.length;
    const refused = await post(companion, campaignActionPath(campaignId, 'tick'));
    expect(refused).toEqual({ status: 409, body: { error: '1 result waits for your approval.' } });
    expect((await operationWith(campaignId, 'implementation')).status).toBe('ready');
    expect(companion.fakeModel.requests.length).toBe(before);

    const requirements = await operationWith(campaignId, 'requirements');
    expect(await post(companion, campaignOperationPath(requirements.id, 'approve'))).toEqual({ status: 200, body: { ok: true } });
    const after = await state();
    expect(after.operations.find((o) => o.id === requirements.id)!.status).toBe('completed');
    expect((await milestones()).find((m) => m.operationId === requirements.id)).toMatchObject({
      campaignId,
      title: requirements.title,
      type: 'requirements',
      content: requirements.result,
      artifactPath: requirements.artifactPath,
      workspacePath: project,
    });

    companion.fakeModel.enqueueFor('Build the feature', reply(execCommand('printf built > checkout.txt')), message('Built the checkout.'));
    expect((await post(companion, campaignActionPath(campaignId, 'tick'))).body.started).toBe(1);
    const built = await settle(campaignId, 'implementation', 'awaiting_approval');
    expect(built.result).toBe('Built the checkout.');
    expect(fs.readFileSync(path.join(project, 'checkout.txt'), 'utf8')).toBe('built');
    const [prompt] = promptsContaining(companion.fakeModel, 'Build the feature');
    expect(JSON.stringify(prompt.input)).toContain('Second line.');
  });

  test('reject, regenerate and edit act on one operation; an empty edit is refused and keeps the result', async () => {
    const built = await operationWith(campaignId, 'implementation');
    expect((await post(companion, campaignOperationPath(built.id, 'reject'))).status).toBe(200);
    expect((await operationWith(campaignId, 'implementation')).status).toBe('rejected');

    companion.fakeModel.enqueueFor('Build the feature', message('Built it again, better.'));
    expect((await post(companion, campaignOperationPath(built.id, 'regenerate'))).status).toBe(200);
    const again = await settle(campaignId, 'implementation', 'awaiting_approval');
    expect(again.result).toBe('Built it again, better.');
    expect(again.artifactPath).toBe(built.artifactPath);
    expect(fs.readFileSync(again.artifactPath!, 'utf8')).toBe('Built it again, better.');

    expect((await post(companion, campaignOperationPath(built.id, 'edit'), { content: 'Edited by hand.' })).status).toBe(200);
    expect((await operationWith(campaignId, 'implementation')).result).toBe('Edited by hand.');
    expect(fs.readFileSync(again.artifactPath!, 'utf8')).toBe('Edited by hand.');

    for (const content of ['', '  \n\t ']) {
      const empty = await post(companion, campaignOperationPath(built.id, 'edit'), { content });
      expect(empty).toEqual({ status: 400, body: { error: 'An edit cannot leave the result empty; the previous result is kept.' } });
    }
    expect(await operationWith(campaignId, 'implementation')).toMatchObject({ status: 'awaiting_approval', result: 'Edited by hand.' });
    expect(fs.readFileSync(again.artifactPath!, 'utf8')).toBe('Edited by hand.');
    expect((await post(companion, campaignOperationPath(built.id, 'approve'))).status).toBe(200);
  });

  test('a stage of two workers runs both at once', async () => {
    companion.fakeModel.enqueueFor('Test the feature', message('All tests pass.'));
    companion.fakeModel.enqueueFor('Document the feature', message('Docs written.'));
    expect((await post(companion, campaignActionPath(campaignId, 'tick'))).body.started).toBe(2);
    expect((await settle(campaignId, 'tests', 'awaiting_approval')).result).toBe('All tests pass.');
    expect((await settle(campaignId, 'documentation', 'awaiting_approval')).result).toBe('Docs written.');
  });
});

describe('a step refused, a worker kept to one run, a stop ending the runs', () => {
  test('while a stage runs, steps and a second run of its worker are refused; a stop ends its Codex', async () => {
    const campaignId = await createCampaign(companion, { campaignType: 'advertising', mode: 'approval' });
    const codexRuns = () => processesMatching(companion.codexHome, 'environ').filter((pid) => pid !== companion.pid);
    // Threads started ahead for earlier tasks' next ones (each with its relay) are no part of this run.
    const before = new Set(codexRuns().filter((pid) => !isAppServer(pid)));
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    companion.fakeModel.enqueueFor('Research the audience', held(gate, message('Late answer.')));
    expect((await post(companion, campaignActionPath(campaignId, 'tick'))).status).toBe(200);
    await settle(campaignId, 'audience_research', 'running');

    const again = await post(companion, campaignActionPath(campaignId, 'tick'));
    expect(again.status).toBe(409);
    expect(again.body.error).toMatch(/still running/);
    const research = await operationWith(campaignId, 'audience_research');
    const twice = await post(companion, campaignOperationPath(research.id, 'regenerate'));
    expect(twice.status).toBe(409);

    await expect.poll(() => promptsContaining(companion.fakeModel, 'Research the audience').length, { timeout: 60_000 }).toBeGreaterThan(0);
    expect(codexRuns().length).toBeGreaterThan(0);

    expect(await post(companion, campaignActionPath(campaignId, 'cancel'))).toEqual({ status: 200, body: { ok: true } });
    release();
    const stopped = await operationWith(campaignId, 'audience_research');
    expect(stopped.status).toBe('failed');
    expect(stopped.error).toMatch(/stopped/);
    expect(stopped.result).toBeUndefined();
    // Nothing of the turn or its thread is left; the shared app-server stays warm for the next one.
    await expect.poll(() => codexRuns().filter((pid) => !isAppServer(pid) && !before.has(pid)), { timeout: 10_000 }).toEqual([]);
    expect(codexRuns().filter(isAppServer)).toHaveLength(1);

    const afterStop = await post(companion, campaignActionPath(campaignId, 'tick'));
    expect(afterStop.status).toBe(409);
    expect(afterStop.body.error).toMatch(/not active/);
  });

  test('a command that asks for more rights is declined, and the run finishes without it', async () => {
    const campaignId = await createCampaign(companion, { campaignType: 'document', mode: 'approval' });
    const outside = path.join(companion.root, 'outside-the-project.txt');
    companion.fakeModel.enqueueFor(
      'Research the subject',
      reply(execCommand(`echo escalated > "${outside}"`, { sandbox_permissions: 'require_escalated', justification: 'Write outside the project' })),
      message('Research done without it.'),
    );
    await post(companion, campaignActionPath(campaignId, 'tick'));
    expect((await settle(campaignId, 'research', 'awaiting_approval')).result).toBe('Research done without it.');
    expect(fs.existsSync(outside)).toBe(false);
    await stopActive();
  });

  test.each([
    ['tick', (id: string) => campaignActionPath(id, 'tick')],
    ['draft', (id: string) => campaignOperationPath(id, 'draft')],
    ['regenerate', (id: string) => campaignOperationPath(id, 'regenerate')],
  ])('%s of something unknown is a 404 sentence', async (_name, route) => {
    const answer = await post(companion, route('no-such-id'));
    expect(answer.status).toBe(404);
    expect(answer.body.error).toMatch(/^There is no campaign.*\.$/);
  });
});

describe('draft and auto modes', () => {
  // A webhook is connected throughout: auto mode may deliver only where its campaign allows it.
  const delivered: { url: string; body: string }[] = [];
  let receiver: http.Server;
  beforeAll(async () => {
    receiver = http.createServer((request, response) => {
      let body = '';
      request.setEncoding('utf8').on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        delivered.push({ url: request.url!, body });
        response.writeHead(200, { 'content-type': 'application/json' }).end('{"ok":true}');
      });
    });
    await new Promise<void>((resolve) => receiver.listen(0, '127.0.0.1', resolve));
    const saved = await post(companion, ROUTES.webhookConnectors, {
      id: 'Generic Webhook',
      type: 'webhook',
      name: 'Generic Webhook',
      url: `http://127.0.0.1:${(receiver.address() as AddressInfo).port}/hooks/auto`,
      method: 'POST',
      headers: [],
      payloadTemplate: '{"content":"{{task_content}}"}',
    });
    expect(saved.status, JSON.stringify(saved.body)).toBe(200);
  });
  afterAll(async () => {
    await stopActive();
    receiver?.closeAllConnections();
    await new Promise((resolve) => receiver?.close(resolve));
  });

  test('draft mode keeps each result as a draft, and Draft runs one operation ahead of its stage', async () => {
    const campaignId = await createCampaign(companion, { campaignType: 'brand-kit', mode: 'draft' });
    companion.fakeModel.enqueueFor('Define the brand voice', message('Warm and plain.'));
    const voice = await operationWith(campaignId, 'brand_voice');
    expect((await post(companion, campaignOperationPath(voice.id, 'draft'))).status).toBe(200);
    expect((await settle(campaignId, 'brand_voice', 'drafted')).result).toBe('Warm and plain.');
    // Drafting one operation is no step: the first stage is still ready.
    expect((await operationWith(campaignId, 'brand_strategy')).status).toBe('ready');

    companion.fakeModel.enqueueFor('Research and write the brand strategy', message('Strategy.'));
    expect((await post(companion, campaignActionPath(campaignId, 'tick'))).body.started).toBe(1);
    await settle(campaignId, 'brand_strategy', 'drafted');
    expect((await post(companion, campaignOperationPath(voice.id, 'approve'))).status).toBe(200);
    expect((await operationWith(campaignId, 'brand_voice')).status).toBe('completed');
    await stopActive();
  });

  test('auto mode runs every stage from one step, approves itself and completes the campaign', async () => {
    const campaignId = await createCampaign(companion, { campaignType: 'document', mode: 'auto', title: 'Handbook' });
    expect((await post(companion, campaignActionPath(campaignId, 'tick'))).body.started).toBe(1);
    await settle(campaignId, 'review', 'completed');
    const after = await state();
    const campaign = after.campaigns.find((c) => c.id === campaignId)!;
    expect(campaign.status).toBe('completed');
    expect(campaign.completedAt).toBeTruthy();
    const ops = after.operations.filter((o) => o.campaignId === campaignId);
    expect(ops.map((o) => o.status)).toEqual(['completed', 'completed', 'completed', 'completed']);
    expect((await milestones()).filter((m) => m.campaignId === campaignId)).toHaveLength(4);
    for (const op of ops) expect(fs.existsSync(op.artifactPath!)).toBe(true);
    // This campaign does not allow external delivery: its approvals sent nothing.
    expect(delivered).toEqual([]);
  });

  test('auto mode with live delivery allowed sends each result it approves once, whole, as a Send would', async () => {
    const long = `Outline "final" {v3}\n${'Chapter notes with enough text to pass the preview. '.repeat(12)}End.`;
    companion.fakeModel.enqueueFor('Research the subject', message(long));
    const campaignId = await createCampaign(companion, { campaignType: 'document', mode: 'auto', title: 'Guide', allowExternalDelivery: true });
    expect((await post(companion, campaignActionPath(campaignId, 'tick'))).body.started).toBe(1);
    await settle(campaignId, 'review', 'completed');
    const ops = await operations(campaignId);
    await expect.poll(() => delivered.length, { timeout: 20_000 }).toBe(ops.length);
    const wholeResults = await Promise.all(
      ops.map(async (op) => (await (await companion.api(campaignOperationResultPath(op.id))).json()).result as string),
    );
    expect(delivered.map((d) => JSON.parse(d.body).content).sort()).toEqual([...wholeResults].sort());
    expect(wholeResults).toContain(long);
    expect(ops.every((op) => op.error === undefined)).toBe(true);
  });
});

test('a restart mid-run keeps approved work and fails the cut-off run, which can then be regenerated', async () => {
  // Data and project outside the companions' own roots, so both companions share them.
  const shared = makeTestRoot('campaign-restart');
  const dataDir = path.join(shared, 'data');
  const restartProject = path.join(shared, 'project');
  fs.mkdirSync(restartProject, { recursive: true });
  const model = await startFakeModel();
  let first: RunningCompanion | undefined;
  let second: RunningCompanion | undefined;
  try {
    first = await startCompanion({ fakeModel: model, env: { QUORVANE_DATA_DIR: dataDir } });
    const campaignId = await createCampaign(first, { campaignType: 'software', mode: 'approval', workspacePath: restartProject });
    model.enqueueFor('Write the requirements and plan', message('The plan.'));
    await post(first, campaignActionPath(campaignId, 'tick'));
    const plan = await settle(campaignId, 'requirements', 'awaiting_approval', first);
    expect((await post(first, campaignOperationPath(plan.id, 'approve'))).status).toBe(200);

    model.enqueueFor('Build the feature', hang());
    await post(first, campaignActionPath(campaignId, 'tick'));
    await settle(campaignId, 'implementation', 'running', first);
    await expect.poll(() => promptsContaining(model, 'Build the feature').length, { timeout: 60_000 }).toBe(1);
    await first.stop();

    second = await startCompanion({ fakeModel: model, env: { QUORVANE_DATA_DIR: dataDir } });
    const after = await state(second);
    expect((await milestones(second)).map((m) => [m.operationId, m.content])).toEqual([[plan.id, 'The plan.']]);
    const cut = after.operations.find((o) => o.type === 'implementation')!;
    expect(cut.status).toBe('failed');
    expect(cut.error).toMatch(/interrupted by a restart/i);
    expect(after.campaigns[0].status).toBe('active');
    const blocked = await post(second, campaignActionPath(campaignId, 'tick'));
    expect(blocked).toEqual({ status: 409, body: { error: '“Build the feature” has no approved result yet; draft it again or reject it before the next stage.' } });

    model.enqueueFor('Build the feature', message('Built after the restart.'));
    expect((await post(second, campaignOperationPath(cut.id, 'regenerate'))).status).toBe(200);
    expect((await settle(campaignId, 'implementation', 'awaiting_approval', second)).result).toBe('Built after the restart.');
  } finally {
    await first?.stop();
    await second?.stop();
    await model.close();
    fs.rmSync(shared, { recursive: true, force: true });
  }
});

function isAppServer(pid: number): boolean {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('app-server');
  } catch {
    return false;
  }
}
