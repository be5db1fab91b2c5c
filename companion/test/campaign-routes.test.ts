import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  MILESTONE_MEMORY_COUNT,
  MILESTONE_MEMORY_PREVIEW_CHARS,
  MILESTONE_PREVIEW_CHARS,
  RESULT_PREVIEW_CHARS,
  WORKER_OPERATIONS_LIMIT,
} from '@tellaro/protocol/campaigns';
import {
  ROUTES,
  campaignActionPath,
  campaignOperationPath,
  campaignOperationReadPath,
  campaignOperationResultPath,
  workerCampaignOperationsPath,
} from '@tellaro/protocol/paths';
import { IMPORT_FILE, IMPORT_FOLDER } from '../src/campaigns/import-folder.ts';
import { startTestApp, type TestApp } from './support.ts';

let app: TestApp;
beforeAll(async () => {
  app = await startTestApp();
});
afterAll(async () => {
  await app?.close();
});

test('the campaign state answers 304 to an unchanged poll and the new state after any change', async () => {
  const first = await app.api(ROUTES.campaignState);
  expect(first.status).toBe(200);
  const empty = await first.json();
  expect(empty).toMatchObject({ campaigns: [], operations: [], recentMilestones: [], milestoneCount: 0 });
  expect(empty).not.toHaveProperty('connector');
  expect(empty).not.toHaveProperty('activeProject');
  const etag = first.headers.get('etag')!;
  expect(etag).toBeTruthy();

  const unchanged = await app.api(ROUTES.campaignState, { headers: { 'if-none-match': etag } });
  expect(unchanged.status).toBe(304);

  app.campaigns.create(
    { campaignType: 'document', title: 'Doc', objective: 'Write it.', workspacePath: app.workspace, mode: 'draft', allowExternalDelivery: false },
    [{ workerId: 'maya', title: 'Research', type: 'research', stage: 0 }],
  );
  const changed = await app.api(ROUTES.campaignState, { headers: { 'if-none-match': etag } });
  expect(changed.status).toBe(200);
  expect(changed.headers.get('etag')).not.toBe(etag);
  const state = await changed.json();
  expect(state.campaigns.map((c: any) => [c.title, c.status, c.mode])).toEqual([['Doc', 'active', 'draft']]);
  expect(state.operations.map((o: any) => [o.workerId, o.status])).toEqual([['maya', 'ready']]);
  expect(state.activeProject.projectRoot).toBe(app.workspace);
});

test('the milestone timeline has its own version: 304 while only campaigns change, the whole list once one is added', async () => {
  await cancelActive();
  const first = await app.api(ROUTES.campaignMilestones);
  expect(first.status).toBe(200);
  const etag = first.headers.get('etag')!;
  const before = (await first.json()).milestones.length;

  const campaign = app.campaigns.create(
    { campaignType: 'document', title: 'Timeline', objective: 'Fill it.', workspacePath: app.workspace, mode: 'approval', allowExternalDelivery: false },
    Array.from({ length: MILESTONE_MEMORY_COUNT + 1 }, (_, stage) => ({ workerId: stage % 2 ? 'sam' : 'maya', title: `Step ${stage}`, type: 'research', stage })),
  );
  const [first_op, ...rest] = app.campaigns.operationsOf(campaign.id);
  app.campaigns.start(first_op.id, 'run-1');
  app.campaigns.finish(first_op.id, { result: 'Draft one.', status: 'awaiting_approval' });
  // Campaign and operation changes: the state moved on, the timeline did not.
  expect((await app.api(ROUTES.campaignMilestones, { headers: { 'if-none-match': etag } })).status).toBe(304);

  for (const op of [first_op, ...rest]) {
    if (op !== first_op) {
      app.campaigns.start(op.id, `run-${op.id}`);
      app.campaigns.finish(op.id, { result: `Result of ${op.title}`, status: 'awaiting_approval' });
    }
    app.campaigns.approve(op.id);
  }
  const changed = await app.api(ROUTES.campaignMilestones, { headers: { 'if-none-match': etag } });
  expect(changed.status).toBe(200);
  expect(changed.headers.get('etag')).not.toBe(etag);
  const answer = await changed.json();
  expect(answer.milestones).toHaveLength(before + MILESTONE_MEMORY_COUNT + 1);
  // Each entry names what the timeline shows of its campaign and operation.
  const newest = answer.milestones[0];
  expect(newest).toMatchObject({ title: `Step ${MILESTONE_MEMORY_COUNT}`, campaignTitle: 'Timeline', workerId: 'maya', content: `Result of Step ${MILESTONE_MEMORY_COUNT}` });

  // The state keeps only the newest few, and the count of all.
  const state = await (await app.api(ROUTES.campaignState)).json();
  expect(state).not.toHaveProperty('milestones');
  expect(state.milestoneCount).toBe(answer.milestones.length);
  expect(state.recentMilestones.map((m: any) => m.id)).toEqual(answer.milestones.slice(0, MILESTONE_MEMORY_COUNT).map((m: any) => m.id));
  await cancelActive();
});

describe('creating, acting on and stopping a campaign over HTTP', () => {
  const post = (pathname: string, body?: unknown) =>
    app.api(pathname, {
      method: 'POST',
      ...(body === undefined ? {} : { headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }),
    });
  const create = (overrides: Record<string, unknown> = {}) =>
    post(ROUTES.campaigns, {
      campaignType: 'software',
      title: '  Software build project ',
      objective: 'Plan, build, test.',
      workspacePath: app.workspace,
      mode: 'approval',
      allowExternalDelivery: false,
      ...overrides,
    });

  test.each([
    ['a relative folder', { workspacePath: 'workspace' }, /does not exist/],
    ['a missing folder', { workspacePath: '/no/such/folder' }, /does not exist/],
    ['a blank title', { title: '   ' }, /name and an objective/],
    ['an unknown type', { campaignType: 'heist' }, /campaignType/],
    ['an unknown mode', { mode: 'yolo' }, /mode/],
  ])('%s is refused and stores nothing', async (_name, overrides, words) => {
    const before = app.campaigns.version();
    const answer = await create(overrides);
    expect(answer.status).toBe(400);
    expect((await answer.json()).error).toMatch(words);
    expect(app.campaigns.version()).toBe(before);
  });

  test('a created campaign is planned for its workers; actions answer in sentences; a stop ends it', async () => {
    await cancelActive();
    const created = await create();
    expect(created.status).toBe(201);
    const campaign = await created.json();
    expect(campaign).toMatchObject({ title: 'Software build project', status: 'active' });
    expect((await create()).status).toBe(409);

    const operations = app.campaigns.state().operations.filter((o) => o.campaignId === campaign.id);
    expect(operations[0]).toMatchObject({ workerId: 'jordan', status: 'ready', stage: 0 });
    const approve = await post(campaignOperationPath(operations[0].id, 'approve'), {});
    expect(approve.status).toBe(409);
    expect((await approve.json()).error).toBe('This operation has no result yet.');
    expect((await post(campaignOperationPath(operations[0].id, 'edit'), {})).status).toBe(400);

    expect((await post(campaignActionPath(campaign.id, 'cancel'))).status).toBe(200);
    expect(app.campaigns.campaign(campaign.id)!.status).toBe('cancelled');
    expect((await post(campaignActionPath(campaign.id, 'cancel'))).status).toBe(409);
  });
});

describe('the state carries previews; the whole result is read per operation', () => {
  // Characters outside the basic plane and JSON's special ones, so a cut by code unit or a bad escape shows.
  const long = `Plan "v2" for 🚀 launch }\n${'paragraph with ünïcode 😀 text. '.repeat(60)}the end`;
  const short = 'Short, whole result.';

  async function campaignWithResults() {
    await cancelActive();
    const campaign = app.campaigns.create(
      { campaignType: 'document', title: 'Doc', objective: 'Write it.', workspacePath: app.workspace, mode: 'approval', allowExternalDelivery: false },
      [
        { workerId: 'maya', title: 'Research', type: 'research', stage: 0 },
        { workerId: 'sam', title: 'Copy', type: 'copy', stage: 0 },
        { workerId: 'lena', title: 'Visuals', type: 'visuals', stage: 0 },
      ],
    );
    const [research, copy, visuals] = app.campaigns.operationsOf(campaign.id);
    for (const [operation, result] of [[research, long], [copy, short]] as const) {
      app.campaigns.start(operation.id, `run-${operation.id}`);
      app.campaigns.finish(operation.id, { result, status: 'awaiting_approval' });
    }
    app.campaigns.approve(research.id);
    return { research, copy, visuals };
  }

  test('operations and milestones carry the first characters and the whole length; the route gives the exact text', async () => {
    const { research, copy, visuals } = await campaignWithResults();
    const state = await (await app.api(ROUTES.campaignState)).json();
    const byId = (id: string) => state.operations.find((o: any) => o.id === id);
    const characters = Array.from(long);
    expect(byId(research.id)).toMatchObject({ result: characters.slice(0, RESULT_PREVIEW_CHARS).join(''), resultLength: characters.length });
    expect(byId(copy.id)).toMatchObject({ result: short, resultLength: short.length });
    expect(byId(visuals.id)).not.toHaveProperty('result');
    expect(byId(visuals.id)).not.toHaveProperty('resultLength');
    // The state's memory list carries a shorter start than the timeline's cards.
    const remembered = state.recentMilestones.find((m: any) => m.operationId === research.id);
    expect(remembered).toMatchObject({ content: characters.slice(0, MILESTONE_MEMORY_PREVIEW_CHARS).join(''), contentLength: characters.length });
    const timeline = await (await app.api(ROUTES.campaignMilestones)).json();
    const milestone = timeline.milestones.find((m: any) => m.operationId === research.id);
    expect(milestone).toMatchObject({ content: characters.slice(0, MILESTONE_PREVIEW_CHARS).join(''), contentLength: characters.length });

    const full = await app.api(campaignOperationResultPath(research.id));
    expect(full.status).toBe(200);
    expect(await full.json()).toEqual({ id: research.id, result: long, resultLength: characters.length });
    expect(await (await app.api(campaignOperationResultPath(visuals.id))).json()).toEqual({ id: visuals.id });

    // Once a newer campaign exists, the state carries its operations only; this one keeps its figures.
    await cancelActive();
    app.campaigns.create(
      { campaignType: 'document', title: 'Next', objective: 'Write more.', workspacePath: app.workspace, mode: 'approval', allowExternalDelivery: false },
      [{ workerId: 'maya', title: 'Research', type: 'research', stage: 0 }],
    );
    const later = await (await app.api(ROUTES.campaignState)).json();
    const [next, doc] = later.campaigns;
    expect(later.operations.map((o: any) => o.campaignId)).toEqual([next.id]);
    expect(later.operations[0]).toMatchObject({ type: 'research', stage: 0, updatedAt: expect.any(String) });
    // Research completed (saved no file), copy awaits approval, visuals never ran; the campaign was stopped.
    expect(doc).toMatchObject({ id: research.campaignId, status: 'cancelled', operationCount: 3, doneCount: 1, completedCount: 1, contributorCount: 1, savedFileCount: 0 });
    expect(next).toMatchObject({ title: 'Next', operationCount: 1, doneCount: 0, completedCount: 0 });

    // The worker's history reads them, newest first, with the same previews and the campaigns they belong to.
    const maya = await (await app.api(workerCampaignOperationsPath('maya'))).json();
    // (Earlier tests gave maya work in older campaigns too.)
    expect(maya.operations.slice(0, 2).map((o: any) => o.campaignId)).toEqual([next.id, research.campaignId]);
    expect(maya.operations[1]).toMatchObject({ id: research.id, result: characters.slice(0, RESULT_PREVIEW_CHARS).join(''), resultLength: characters.length, status: 'completed' });
    expect(maya.campaigns.slice(0, 2).map((c: any) => c.title)).toEqual(['Next', 'Doc']);
    expect(maya.total).toBe(maya.operations.length);
    // One operation on its own, for a result dialog opened from the timeline.
    const one = await (await app.api(campaignOperationReadPath(copy.id))).json();
    expect(one).toMatchObject({ operation: { id: copy.id, workerId: 'sam', result: short, resultLength: short.length }, campaign: { title: 'Doc' } });
    expect((await (await app.api(campaignOperationResultPath(research.id))).json()).result).toBe(long);

    // Figures of an earlier campaign are kept between changes; a change to one of its operations shows at once.
    app.campaigns.reject(copy.id);
    const edited = await (await app.api(ROUTES.campaignState)).json();
    expect(edited.campaigns[1]).toMatchObject({ doneCount: 2, completedCount: 1 });
    expect(edited.operations.map((o: any) => o.id)).toEqual(later.operations.map((o: any) => o.id));
    expect((await (await app.api(campaignOperationReadPath(copy.id))).json()).operation.status).toBe('rejected');
  });

  test('a worker\'s history is bounded, newest first, and counts all of it', async () => {
    await cancelActive();
    const campaign = app.campaigns.create(
      { campaignType: 'document', title: 'Many', objective: 'Lots.', workspacePath: app.workspace, mode: 'approval', allowExternalDelivery: false },
      Array.from({ length: 5 }, (_, stage) => ({ workerId: 'jordan', title: `Plan ${stage}`, type: 'plan', stage })),
    );
    const all = await (await app.api(workerCampaignOperationsPath('jordan'))).json();
    const two = await (await app.api(workerCampaignOperationsPath('jordan', 2))).json();
    expect(two.total).toBe(all.total);
    expect(all.total).toBeGreaterThanOrEqual(5);
    expect(two.operations.map((o: any) => o.id)).toEqual(all.operations.slice(0, 2).map((o: any) => o.id));
    expect(two.operations.every((o: any) => o.campaignId === campaign.id)).toBe(true);
    expect(await (await app.api(workerCampaignOperationsPath('nobody'))).json()).toEqual({ workerId: 'nobody', operations: [], campaigns: [], total: 0 });
    // A worker id is a value, never part of the query: one that looks like SQL finds nothing and breaks nothing.
    const odd = await app.api(workerCampaignOperationsPath(`jordan' OR 1=1 --`));
    expect(odd.status).toBe(200);
    expect((await odd.json()).total).toBe(0);
    await cancelActive();
  });

  test.each([
    ['an unknown id', campaignOperationResultPath('0b1c2d3e-0000-4000-8000-000000000000'), 404, /no campaign operation/],
    ['an unknown operation', campaignOperationReadPath('0b1c2d3e-0000-4000-8000-000000000000'), 404, /no campaign operation/],
    ['an operation id with a quote', campaignOperationReadPath(`op'1`), 400, /id/],
    ['a worker history without a worker', ROUTES.campaignOperations, 400, /workerId/],
    ['a worker history with an empty worker', `${ROUTES.campaignOperations}?workerId=`, 400, /workerId/],
    ['a worker history of no operations', workerCampaignOperationsPath('maya', 0), 400, /limit/],
    ['a worker history past its bound', workerCampaignOperationsPath('maya', WORKER_OPERATIONS_LIMIT + 1), 400, /limit/],
    ['a worker history with a limit that is not a number', `${workerCampaignOperationsPath('maya')}&limit=many`, 400, /limit/],
    ['an id with characters no operation has', '/local-api/campaigns/operations/..%2Fstate/result', 400, /id/],
    ['an id with a blank and a quote', campaignOperationResultPath(`op 1'`), 400, /id/],
  ])('%s is refused', async (_name, pathname, status, words) => {
    const answer = await app.api(pathname);
    expect(answer.status).toBe(status);
    expect((await answer.json()).error).toMatch(words);
  });
});

async function cancelActive() {
  for (const campaign of app.campaigns.state().campaigns) if (campaign.status === 'active') app.campaigns.cancel(campaign.id);
}

test('importing older milestones: none found is 0, a file is imported once, a broken file imports nothing', async () => {
  const migrate = async () => {
    const answer = await app.api(ROUTES.campaignMigrate, { method: 'POST' });
    return { status: answer.status, body: await answer.json() };
  };
  expect(await migrate()).toEqual({ status: 200, body: { ok: true, milestones: 0 } });

  const folder = path.join(app.dataDir, IMPORT_FOLDER);
  fs.mkdirSync(folder, { recursive: true });
  const entries = [
    { title: 'Launch post', content: 'We "launched" }\nyesterday', createdAt: '2025-03-01T10:00:00.000Z' },
    { title: 'Logo', type: 'visual_identity', artifactPath: '/p/quorvane-output/logo.svg' },
  ];
  fs.writeFileSync(path.join(folder, IMPORT_FILE), JSON.stringify(entries));
  expect(await migrate()).toEqual({ status: 200, body: { ok: true, milestones: 2 } });
  expect(await migrate()).toEqual({ status: 200, body: { ok: true, milestones: 0 } });
  const imported = app.campaigns.milestones().milestones.filter((m) => m.source === 'ferrowind');
  expect(imported.map((m) => [m.title, m.type, m.content])).toEqual(
    expect.arrayContaining([
      ['Launch post', 'result', 'We "launched" }\nyesterday'],
      ['Logo', 'visual_identity', undefined],
    ]),
  );
  expect(imported.every((m) => m.campaignId === undefined && m.campaignTitle === undefined && m.workerId === undefined)).toBe(true);

  for (const broken of ['{"title": ', JSON.stringify([{ content: 'no title' }]), JSON.stringify({ title: 'not a list' })]) {
    fs.writeFileSync(path.join(folder, IMPORT_FILE), broken);
    const before = app.campaigns.version();
    const answer = await migrate();
    expect(answer.status, broken).toBe(400);
    expect(answer.body.error).toMatch(/nothing was imported/);
    expect(app.campaigns.version()).toBe(before);
  }
});
