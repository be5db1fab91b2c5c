import fs from 'node:fs';
import path from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import type { CreateCampaignBody } from '@tellaro/protocol/campaigns';
import { openDatabase } from '../src/db/database.ts';
import { CampaignStore, INTERRUPTED_ERROR, type PlannedOperation } from '../src/campaigns/store.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';

const root = makeTestRoot('campaign-store');
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

let folders = 0;
function freshStore() {
  const dataDir = path.join(root, `data-${(folders += 1)}`);
  let tick = 0;
  // Distinct, increasing times, so "newest first" is decided by the clock and not by chance.
  const now = () => new Date(Date.UTC(2026, 0, 1) + (tick += 1000));
  return { dataDir, store: new CampaignStore({ db: openDatabase(dataDir), now }), now };
}

const body = (overrides: Partial<CreateCampaignBody> = {}): CreateCampaignBody => ({
  campaignType: 'software',
  title: 'Software build project',
  objective: 'Plan, build, test, and document a working software feature.',
  workspacePath: path.join(root, 'project'),
  mode: 'approval',
  allowExternalDelivery: false,
  ...overrides,
});
const plan: PlannedOperation[] = [
  { workerId: 'jordan', title: 'Plan the feature', type: 'plan', stage: 0 },
  { workerId: 'alex', title: 'Build it', type: 'build', stage: 1 },
];

describe('a campaign from creation to completion', () => {
  test('approving every result preserves each as a milestone and completes the campaign', () => {
    const { store } = freshStore();
    const campaign = store.create(body(), plan);
    const [planOp, buildOp] = store.state().operations;
    expect([planOp.title, buildOp.title]).toEqual(['Plan the feature', 'Build it']);
    expect(store.state().activeProject).toEqual({
      name: 'project',
      projectRoot: path.join(root, 'project'),
      outputRoot: path.join(root, 'project', 'quorvane-output'),
    });

    store.start(planOp.id, 'exec-1');
    store.finish(planOp.id, { result: 'Steps: 1, 2, 3', artifactPath: 'quorvane-output/plan.md', status: 'awaiting_approval' });
    store.approve(planOp.id);
    expect(store.campaign(campaign.id)!.status).toBe('active');

    store.start(buildOp.id, 'exec-2');
    store.finish(buildOp.id, { result: 'Built "it" }\nwith care', status: 'awaiting_approval' });
    store.approve(buildOp.id);

    const state = store.state();
    expect(state.campaigns[0]).toMatchObject({ id: campaign.id, status: 'completed' });
    expect(state.campaigns[0].completedAt).toBeDefined();
    expect(state.operations.map((o) => o.status)).toEqual(['completed', 'completed']);
    // Newest first, the exact text kept.
    const timeline = store.milestones().milestones;
    expect(timeline.map((m) => [m.title, m.content, m.operationId])).toEqual([
      ['Build it', 'Built "it" }\nwith care', buildOp.id],
      ['Plan the feature', 'Steps: 1, 2, 3', planOp.id],
    ]);
    expect(timeline[1]).toMatchObject({ campaignId: campaign.id, type: 'plan', source: 'quorvane', artifactPath: 'quorvane-output/plan.md' });
  });

  test('auto mode preserves a finished run at once; reject and edit keep the record honest', () => {
    const { store } = freshStore();
    store.create(body({ mode: 'auto' }), plan);
    const [first, second] = store.state().operations;
    store.start(first.id, 'e-1');
    store.finish(first.id, { result: 'done', status: 'completed' });
    expect(store.state().milestoneCount).toBe(1);

    store.start(second.id, 'e-2');
    store.finish(second.id, { result: 'first try', status: 'drafted' });
    store.edit(second.id, '');
    expect(store.operation(second.id)).toMatchObject({ status: 'drafted', result: '' });
    store.reject(second.id);
    expect(store.operation(second.id)!.status).toBe('rejected');
    // Every operation is done, so the campaign is too; a rejected result is no milestone.
    expect(store.state().campaigns[0].status).toBe('completed');
    expect(store.state().milestoneCount).toBe(1);
  });
});

test('an operation keeps one milestone, holding its latest approved content', () => {
  const { store } = freshStore();
  store.create(body(), plan);
  const [planOp] = store.state().operations;
  const contents = () => store.milestones().milestones.filter((m) => m.operationId === planOp.id).map((m) => m.content);
  store.start(planOp.id, 'e-1');
  store.finish(planOp.id, { result: 'First plan.', status: 'awaiting_approval' });
  store.approve(planOp.id);
  expect(contents()).toEqual(['First plan.']);

  // An edit after approval reaches the milestone.
  store.edit(planOp.id, 'First plan, edited.');
  expect(contents()).toEqual(['First plan, edited.']);

  // Regenerated: the milestone keeps the approved text until the new result is approved, then holds that one.
  store.start(planOp.id, 'e-2', ['completed']);
  store.finish(planOp.id, { result: 'Second plan.', status: 'awaiting_approval' });
  expect(contents()).toEqual(['First plan, edited.']);
  store.approve(planOp.id);
  expect(contents()).toEqual(['Second plan.']);
  expect(store.state().milestoneCount).toBe(1);
});

describe('a refused change changes nothing, the state version included', () => {
  type Case = { name: string; setup?: (store: CampaignStore, id: string) => void; act: (store: CampaignStore, id: string) => void; status: number; words: RegExp };
  const cases: Case[] = [
    { name: 'approve before any result', act: (s, id) => s.approve(id), status: 409, words: /no result/ },
    { name: 'finish what never started', act: (s, id) => s.finish(id, { result: 'x', status: 'awaiting_approval' }), status: 409, words: /ready/ },
    { name: 'fail what never started', act: (s, id) => s.fail(id, 'x'), status: 409, words: /ready/ },
    { name: 'approve an unknown operation', act: (s) => s.approve('nope'), status: 404, words: /no campaign operation/ },
    { name: 'start a running operation again', setup: (s, id) => s.start(id, 'e-1'), act: (s, id) => s.start(id, 'e-2'), status: 409, words: /running/ },
    {
      name: 'approve a rejected result',
      setup: (s, id) => (s.start(id, 'e-1'), s.finish(id, { result: 'r', status: 'awaiting_approval' }), s.reject(id)),
      act: (s, id) => s.approve(id),
      status: 409,
      words: /rejected/,
    },
  ];
  test.each(cases)('$name', ({ setup, act, status, words }) => {
    const { store } = freshStore();
    store.create(body(), plan);
    const id = store.state().operations[0].id;
    setup?.(store, id);
    const before = store.state();
    const timeline = store.milestones();
    expect(() => act(store, id)).toThrow(expect.objectContaining({ statusCode: status, message: expect.stringMatching(words) }));
    expect(store.state()).toEqual(before);
    expect(store.milestones()).toEqual(timeline);
  });

  test('a second active campaign is refused until the first is stopped', () => {
    const { store } = freshStore();
    const first = store.create(body(), plan);
    expect(() => store.create(body({ title: 'Another' }), plan)).toThrow(/still active/);
    expect(store.state().campaigns).toHaveLength(1);
    store.cancel(first.id);
    expect(() => store.cancel(first.id)).toThrow(/not active/);
    const second = store.create(body({ title: 'Another' }), plan);
    expect(store.state().campaigns.map((c) => [c.id, c.status])).toEqual([
      [second.id, 'active'],
      [first.id, 'cancelled'],
    ]);
  });
});

test('a restart loses no approved result, and a run it cut off fails with a clear error and can run again', () => {
  const { dataDir, store, now } = freshStore();
  store.create(body(), plan);
  const [done, cutOff] = store.state().operations;
  store.start(done.id, 'e-1');
  store.finish(done.id, { result: 'kept', status: 'awaiting_approval' });
  store.approve(done.id);
  store.start(cutOff.id, 'e-2');

  const reopened = new CampaignStore({ db: openDatabase(dataDir), now });
  expect(reopened.interruptRunning()).toBe(1);
  expect(reopened.operation(cutOff.id)).toMatchObject({ status: 'failed', error: INTERRUPTED_ERROR });
  expect(reopened.milestones().milestones.map((m) => m.content)).toEqual(['kept']);
  reopened.start(cutOff.id, 'e-3', ['failed']);
  expect(reopened.operation(cutOff.id)).toMatchObject({ status: 'running' });
  expect(reopened.operation(cutOff.id)!.error).toBeUndefined();
});

test('a worker runs one operation at a time, and nothing runs in a campaign that is no longer active', () => {
  const { store } = freshStore();
  const campaign = store.create(body(), [
    { workerId: 'maya', title: 'Research first', type: 'research', stage: 0 },
    { workerId: 'maya', title: 'Research again', type: 'research', stage: 1 },
    { workerId: 'sam', title: 'Write', type: 'copy', stage: 1 },
  ]);
  const [first, second, write] = store.operationsOf(campaign.id);
  store.start(first.id, 'exec-1');
  expect(() => store.start(second.id, 'exec-2')).toThrow(/maya is still working on “Research first”/);
  expect(store.operation(second.id)!.status).toBe('ready');
  store.start(write.id, 'exec-3');

  store.finish(first.id, { result: 'Found it.', status: 'awaiting_approval' });
  store.start(second.id, 'exec-2');
  expect(store.operation(second.id)!.status).toBe('running');

  store.cancel(campaign.id);
  store.edit(first.id, 'Still editable.');
  expect(() => store.start(first.id, 'exec-4', ['awaiting_approval'])).toThrow(/not active/);
  expect(store.operation(first.id)!.status).toBe('awaiting_approval');
});

describe('the state keeps its rarely changing parts between changes', () => {
  // After each step, the kept answer must equal one built from nothing by a store that kept nothing.
  test('the answer after every kind of change equals one built afresh', () => {
    const { dataDir, store } = freshStore();
    const fresh = () => new CampaignStore({ db: openDatabase(dataDir) }).state();
    const run = (id: string, result: string) => {
      store.start(id, `run-${id}`);
      store.finish(id, { result, artifactPath: `/out/${id}.md`, status: 'awaiting_approval' });
    };
    const first = store.create(body({ title: 'First' }), plan);
    const [planOp, buildOp] = store.operationsOf(first.id);
    const steps: Array<[string, () => void]> = [
      ['a result arrives', () => run(planOp.id, 'The plan.')],
      ['an approval adds a milestone', () => store.approve(planOp.id)],
      ['another result arrives', () => run(buildOp.id, 'The build.')],
      ['the campaign is stopped', () => store.cancel(first.id)],
      ['a newer campaign starts', () => void store.create(body({ title: 'Second' }), plan)],
      ['an earlier campaign\'s result is edited', () => store.edit(planOp.id, 'A shorter plan.')],
      ['an earlier campaign\'s result is rejected', () => store.reject(buildOp.id)],
      ['an earlier campaign\'s operation is noted', () => store.note(buildOp.id, 'Delivery failed.')],
      ['the latest campaign works', () => run(store.operationsOf(store.state().campaigns[0].id)[0].id, 'Second plan.')],
    ];
    for (const [step, change] of steps) {
      store.state(); // kept parts built before the change
      change();
      expect(store.state(), step).toEqual(fresh());
    }
    const [second, earlier] = store.state().campaigns;
    expect(second).toMatchObject({ title: 'Second', operationCount: 2, doneCount: 0 });
    expect(earlier).toMatchObject({ title: 'First', operationCount: 2, doneCount: 2, completedCount: 1, contributorCount: 1, savedFileCount: 1 });
    expect(store.state().operations.every((o) => o.campaignId === second.id)).toBe(true);
  });
});
