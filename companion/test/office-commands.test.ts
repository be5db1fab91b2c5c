import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import type { ManagedOfficeState } from '@tellaro/protocol/office-commands';
import { startTestApp, type TestApp } from './support.ts';

let app: TestApp;
beforeAll(async () => {
  app = await startTestApp();
});
afterAll(async () => app?.close());

// Each test starts from an empty managed office.
afterEach(() => {
  app.managedOffice.reportRoster({ workers: [] });
  app.db.exec(`
    DELETE FROM office_profile; DELETE FROM office_workers; DELETE FROM office_workstations;
    DELETE FROM office_assignments; DELETE FROM office_tool_assignments; DELETE FROM office_runtimes; DELETE FROM office_plans;
    UPDATE office_meta SET revision = 0, runtimes_version = 0;
  `);
});

type Action = { action: string; parameters?: Record<string, unknown> };
const post = (pathname: string, body: unknown) =>
  app.api(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
const plan = (commands: Action[], source = 'test') => post(ROUTES.officeCommands, { source, commands });
const undo = () => post(ROUTES.officeCommandsUndo, {});
async function state(): Promise<ManagedOfficeState> {
  const response = await app.api(ROUTES.officeCommandsState);
  expect(response.status).toBe(200);
  return response.json();
}
async function applied(commands: Action[]) {
  const response = await plan(commands);
  expect(response.status, JSON.stringify(await response.clone().json())).toBe(200);
  return response.json();
}
const planRows = () => (app.db.prepare('SELECT COUNT(*) AS n FROM office_plans').get() as { n: number }).n;

const riley: Action[] = [
  { action: 'workstation.create', parameters: { id: 'research-lab', name: 'Research Lab', type: 'research', purpose: 'Sources' } },
  { action: 'worker.create', parameters: { id: 'riley', name: 'Riley', role: 'researcher', purpose: 'Finds sources' } },
  { action: 'worker.assign', parameters: { workerId: 'riley', workstationId: 'research-lab' } },
];

describe('a plan is applied whole, in one revision', () => {
  test('creating a worker at a new workstation', async () => {
    const answer = await applied(riley);
    expect(answer).toMatchObject({ ok: true, revision: 1, applied: 3 });
    expect(await state()).toEqual({
      revision: 1,
      office: {},
      workstations: [{ id: 'research-lab', name: 'Research Lab', type: 'research', purpose: 'Sources', assignedWorkerId: 'riley' }],
      workers: [{ id: 'riley', name: 'Riley', role: 'researcher', purpose: 'Finds sources' }],
      assignments: { riley: 'research-lab' },
      tools: [],
      runtimes: [],
    });
    expect(app.managedOffice.history()[0]).toMatchObject({ source: 'test', result: { applied: 3, revision: 1 }, undoneAt: null });
  });

  test('the identity editor renaming a built-in worker, with names and aliases normalised', async () => {
    await applied([
      {
        action: 'worker.update',
        parameters: {
          id: 'maya',
          name: `   ${'M'.repeat(45)}  `,
          role: 'researcher',
          purpose: 'Office execution lane',
          color: '#33cdb7',
          aliases: ['@Research', 'research', 'Scout!', 'maya', ' '],
        },
      },
    ]);
    const [maya] = (await state()).workers;
    expect(maya).toEqual({ id: 'maya', name: 'M'.repeat(40), role: 'researcher', purpose: 'Office execution lane', color: '#33CDB7', aliases: ['research', 'scout'] });

    // A later update of some fields keeps the others.
    await applied([{ action: 'worker.update', parameters: { id: 'maya', name: 'Maya R.' } }]);
    expect((await state()).workers[0]).toMatchObject({ name: 'Maya R.', aliases: ['research', 'scout'], color: '#33CDB7' });
  });

  test.each([
    ['a name only', { id: 'jordan', name: 'Jordan' }, { id: 'jordan', name: 'Jordan', role: 'project' }],
    ['aliases only', { id: 'lena', aliases: ['Art'] }, { id: 'lena', name: 'Lena', role: 'designer', aliases: ['art'] }],
    ['a colour only', { id: 'miles', color: '#00aa00' }, { id: 'miles', name: 'Miles', role: 'developer', color: '#00AA00' }],
  ])('a built-in worker not stored yet can be updated with %s', async (_name, parameters, stored) => {
    await applied([{ action: 'worker.update', parameters }]);
    expect((await state()).workers).toEqual([stored]);
  });

  test('office.update sets the profile keys it is given and no others', async () => {
    await applied([{ action: 'office.update', parameters: { name: 'North Office', mission: 'Ship it' } }]);
    await applied([{ action: 'office.update', parameters: { company: 'Brimwick' } }]);
    expect((await state()).office).toEqual({ name: 'North Office', mission: 'Ship it', company: 'Brimwick' });
  });

  test('moving a worker frees the desk it left; a tool is assigned to a built-in desk', async () => {
    await applied(riley);
    await applied([
      { action: 'workstation.create', parameters: { id: 'lab-2', name: 'Second Lab', type: 'research' } },
      { action: 'worker.assign', parameters: { workerId: 'riley', workstationId: 'lab-2' } },
      { action: 'tool.assign', parameters: { toolId: 'github', workerId: 'alex', workstationId: 'developer-desk', workspacePath: '/home/me/app' } },
    ]);
    const now = await state();
    expect(now.workstations.map((w) => [w.id, w.assignedWorkerId])).toEqual([['research-lab', undefined], ['lab-2', 'riley']]);
    expect(now.assignments).toEqual({ riley: 'lab-2' });
    expect(now.tools).toEqual([{ toolId: 'github', workerId: 'alex', workstationId: 'developer-desk', workspacePath: '/home/me/app' }]);
  });
});

describe('a plan with one bad action is refused whole, naming that action', () => {
  const good = riley[0];
  const cases: Array<[string, Action[], RegExp]> = [
    ['an unknown action', [good, { action: 'worker.delete', parameters: { id: 'maya' } }], /^Action 2 \("worker\.delete"\) is not an office action/],
    ['a missing parameter', [good, { action: 'worker.create', parameters: { id: 'x', name: 'X' } }], /^Action 2 .*lacks the parameter "role"/],
    ['no parameters at all', [{ action: 'worker.assign' }], /^Action 1 .*lacks the parameter "workerId"/],
    ['a parameter of the wrong type', [{ action: 'worker.assign', parameters: { workerId: 5, workstationId: 'research-desk' } }], /^Action 1 .*"workerId"/],
    ['an unknown worker in an assign', [good, { action: 'worker.assign', parameters: { workerId: 'ghost', workstationId: 'research-lab' } }], /^Action 2 .*worker "ghost"/],
    ['an unknown workstation in an assign', [{ action: 'worker.assign', parameters: { workerId: 'maya', workstationId: 'roof' } }], /^Action 1 .*workstation "roof"/],
    ['an assign before the worker it names is created', [riley[2], ...riley.slice(0, 2)], /^Action 1 .*worker "riley"/],
    ['a role outside the five', [{ action: 'worker.create', parameters: { id: 'x', name: 'X', role: 'janitor' } }], /^Action 1 .*"role"/],
    ['a colour that is not #RRGGBB', [{ action: 'worker.update', parameters: { id: 'maya', color: '#12345' } }], /^Action 1 .*"color"/],
    ['a colour by name', [{ action: 'worker.update', parameters: { id: 'maya', color: 'red' } }], /^Action 1 .*"color"/],
    ['an office key beyond the four', [{ action: 'office.update', parameters: { name: 'N', ceo: 'Me' } }], /^Action 1 .*parameter "ceo", which office\.update does not take/],
    ['an office update that sets nothing', [{ action: 'office.update', parameters: {} }], /^Action 1 .*sets none/],
    ['creating a worker that exists', [{ action: 'worker.create', parameters: { id: 'maya', name: 'Maya', role: 'researcher' } }], /^Action 1 .*already exists/],
    ['creating one workstation twice', [good, good], /^Action 2 .*already exists/],
    ['updating a worker nobody has without its role', [{ action: 'worker.update', parameters: { id: 'nobody', name: 'N' } }], /^Action 1 .*give its name and role/],
    ['a handle that is not one', [{ action: 'worker.create', parameters: { id: 'Riley Smith', name: 'R', role: 'researcher' } }], /^Action 1 .*"id"/],
    ['a name of blanks', [{ action: 'worker.create', parameters: { id: 'x', name: '   ', role: 'researcher' } }], /^Action 1 .*only blanks/],
    ['a relative workspace path', [{ action: 'tool.assign', parameters: { toolId: 'terminal', workerId: 'alex', workstationId: 'developer-desk', workspacePath: '../x' } }], /^Action 1 .*absolute/],
    ['a tool the office does not have', [{ action: 'tool.assign', parameters: { toolId: 'made-up', workerId: 'alex', workstationId: 'developer-desk', workspacePath: '/home/me/app' } }], /^Action 1 .*tool "made-up", which the office does not have; its tools are web-search, codex, /],
    ['too many actions', Array.from({ length: 101 }, () => ({ action: 'office.update', parameters: { name: 'N' } })), /at most 100 actions/],
  ];

  test.each(cases)('%s', async (_name, commands, message) => {
    await applied([{ action: 'office.update', parameters: { name: 'Before' } }]);
    const before = await state();
    const answer = await plan(commands);
    expect(answer.status).toBe(400);
    const { error } = await answer.json();
    expect(error).toMatch(message);
    expect(await state()).toEqual(before);
    expect(planRows()).toBe(1);
  });

  test.each([
    ['no source', { commands: [riley[0]] }],
    ['no actions', { source: 'test', commands: [] }],
    ['actions that are not a list', { source: 'test', commands: riley[0] }],
  ])('an envelope with %s is a 400', async (_name, body) => {
    const answer = await post(ROUTES.officeCommands, body);
    expect(answer.status).toBe(400);
    expect((await answer.json()).error).toMatch(/^The request body is invalid/);
    expect(planRows()).toBe(0);
  });
});

test("an assigned tool is on that desk's loadout for that worker, reaches that worker's turns, and an undo takes it away", async () => {
  const loadout = async () => {
    const response = await app.api(`${ROUTES.workspaceTools}?workspacePath=${encodeURIComponent(app.workspace)}`);
    expect(response.status).toBe(200);
    return ((await response.json()).tools as Array<{ id: string; installed: boolean; installedWorkstationIds: string[]; allowedWorkerIds: string[] }>).find((t) => t.id === 'terminal')!;
  };
  expect((await loadout()).installed).toBe(false);
  await applied([{ action: 'tool.assign', parameters: { toolId: 'terminal', workerId: 'sam', workstationId: 'content-desk', workspacePath: app.workspace } }]);
  expect(await loadout()).toMatchObject({ installed: true, installedWorkstationIds: ['content-desk'], allowedWorkerIds: ['sam'] });
  expect(app.software.tools.forTask(app.workspace, 'sam').promptLines.join(' ')).toContain('Terminal');
  expect(app.software.tools.forTask(app.workspace, 'maya').promptLines).toEqual([]);

  expect((await undo()).status).toBe(200);
  expect((await loadout()).installed).toBe(false);
  expect(app.software.tools.forTask(app.workspace, 'sam').promptLines).toEqual([]);
});

test('workers the office made itself are known to plans and listed, and no undo takes them away', async () => {
  const report = (workers: unknown[]) => post(ROUTES.officeRoster, { workers });
  expect((await report([{ id: 'dana', name: 'Dana', role: 'designer', aliases: ['@DD'] }, { id: 'maya', name: 'Not Maya', role: 'content' }])).status).toBe(200);
  expect((await state()).workers).toEqual([{ id: 'dana', name: 'Dana', role: 'designer', aliases: ['dd'] }]);

  await applied([{ action: 'worker.assign', parameters: { workerId: 'dana', workstationId: 'design-desk' } }]);
  await applied([{ action: 'worker.update', parameters: { id: 'dana', name: 'Dana Two' } }]);
  expect((await state()).workers).toEqual([{ id: 'dana', name: 'Dana Two', role: 'designer', aliases: ['dd'] }]);
  expect((await undo()).status).toBe(200);
  expect((await undo()).status).toBe(200);
  // Both plans undone: the assignment and the rename are gone, Dana is not.
  expect((await state()).workers).toEqual([{ id: 'dana', name: 'Dana', role: 'designer', aliases: ['dd'] }]);
  expect((await state()).assignments).toEqual({});
  expect((await undo()).status).toBe(409);

  // A report is the view's whole roster: a worker left out of it is gone from the list.
  const before = (await app.api(ROUTES.officeCommandsState)).headers.get('etag');
  await report([]);
  expect((await state()).workers).toEqual([]);
  expect((await app.api(ROUTES.officeCommandsState)).headers.get('etag')).not.toBe(before);
  expect((await report([{ id: 'Not A Handle', name: 'X', role: 'designer' }])).status).toBe(400);
});

describe('undo reverts the latest applied plan exactly', () => {
  const cases: Array<[string, Action[][], Action[]]> = [
    ['what a plan created is deleted', [], riley],
    ['an updated worker gets its old fields back and keeps its place', [riley.slice(0, 2), [{ action: 'worker.create', parameters: { id: 'kim', name: 'Kim', role: 'developer' } }]], [
      { action: 'worker.update', parameters: { id: 'riley', name: 'Riley Two', color: '#ABCDEF', aliases: ['rr'] } },
    ]],
    ['a moved worker returns to its desk, which names it again', [riley, [{ action: 'workstation.create', parameters: { id: 'lab-2', name: 'L2', type: 'research' } }]], [
      { action: 'worker.assign', parameters: { workerId: 'riley', workstationId: 'lab-2' } },
    ]],
    ['an office entry is restored and a new one removed', [[{ action: 'office.update', parameters: { name: 'Old' } }]], [
      { action: 'office.update', parameters: { name: 'New', mission: 'M' } },
    ]],
    ['a tool assignment is put back as it was', [[{ action: 'tool.assign', parameters: { toolId: 'github', workerId: 'alex', workstationId: 'developer-desk', workspacePath: '/a' } }]], [
      { action: 'tool.assign', parameters: { toolId: 'github', workerId: 'maya', workstationId: 'developer-desk', workspacePath: '/b' } },
    ]],
    ['one row touched twice in a plan comes back as before the first touch', [riley], [
      { action: 'worker.update', parameters: { id: 'riley', name: 'A' } },
      { action: 'worker.update', parameters: { id: 'riley', name: 'B', aliases: ['b'] } },
    ]],
  ];

  test.each(cases)('%s', async (_name, earlier, latest) => {
    for (const commands of earlier) await applied(commands);
    const before = await state();
    await applied(latest);
    expect((await state()).revision).toBe(before.revision + 1);

    const answer = await undo();
    expect(answer.status).toBe(200);
    expect(await answer.json()).toMatchObject({ ok: true, source: 'test', actions: latest.map((a) => a.action), revision: before.revision + 2 });
    expect(await state()).toEqual({ ...before, revision: before.revision + 2 });
  });

  test('undo steps back plan by plan, then says clearly there is nothing left', async () => {
    await applied(riley.slice(0, 1));
    await applied(riley.slice(1));
    expect((await undo()).status).toBe(200);
    expect((await state()).workers).toEqual([]);
    expect((await state()).workstations).toHaveLength(1);
    expect((await undo()).status).toBe(200);
    expect((await state()).workstations).toEqual([]);

    const nothing = await undo();
    expect(nothing.status).toBe(409);
    expect((await nothing.json()).error).toMatch(/^There is nothing to undo/);
    expect((await state()).revision).toBe(4);
    expect(app.managedOffice.history().map((entry) => entry.undoneAt !== null)).toEqual([true, true]);
  });
});

describe('the state poll', () => {
  test('an unchanged state is a 304; a plan or a runtime change makes it new', async () => {
    const first = await app.api(ROUTES.officeCommandsState);
    const tag = first.headers.get('etag')!;
    expect(tag).toMatch(/^"/);
    const again = await app.api(ROUTES.officeCommandsState, { headers: { 'if-none-match': tag } });
    expect(again.status).toBe(304);
    expect(await again.text()).toBe('');

    await post(ROUTES.officeRuntimes, { id: 's-1', name: 'Codex', status: 'connected', version: '0.1', projectPath: '/p' });
    const afterRuntime = await app.api(ROUTES.officeCommandsState, { headers: { 'if-none-match': tag } });
    expect(afterRuntime.status).toBe(200);
    const body: ManagedOfficeState = await afterRuntime.json();
    expect(body.revision).toBe(0);
    expect(body.runtimes).toEqual([{ id: 's-1', name: 'Codex', status: 'connected', version: '0.1', projectPath: '/p' }]);

    // The same report again changes nothing; the session ending does.
    const runtimeTag = afterRuntime.headers.get('etag')!;
    await post(ROUTES.officeRuntimes, { id: 's-1', name: 'Codex', status: 'connected', version: '0.1', projectPath: '/p' });
    expect((await app.api(ROUTES.officeCommandsState, { headers: { 'if-none-match': runtimeTag } })).status).toBe(304);
    await post(ROUTES.officeRuntimes, { id: 's-1', name: 'Codex', status: 'disconnected' });
    const gone = await app.api(ROUTES.officeCommandsState, { headers: { 'if-none-match': runtimeTag } });
    // A session that ended leaves the list at once.
    expect((await gone.json()).runtimes).toEqual([]);

    await applied(riley);
    expect((await app.api(ROUTES.officeCommandsState, { headers: { 'if-none-match': gone.headers.get('etag')! } })).status).toBe(200);
  });

  test('only connected sessions are listed; ended ones are kept only up to a bound; a restart forgets the last companion\'s', async () => {
    for (let i = 0; i < 25; i++) await post(ROUTES.officeRuntimes, { id: `s-${i}`, name: 'Codex', status: 'disconnected' });
    await post(ROUTES.officeRuntimes, { id: 'live', name: 'Codex', status: 'connected' });
    expect((await state()).runtimes.map((r) => r.id)).toEqual(['live']);
    const rows = () => app.db.prepare(`SELECT id, status FROM office_runtimes ORDER BY rowid`).all() as Array<{ id: string; status: string }>;
    expect(rows().filter((r) => r.status === 'disconnected')).toHaveLength(20);
    expect(rows().map((r) => r.id)).not.toContain('s-0');

    app.managedOffice.runtimes.forgetEarlier();
    expect((await state()).runtimes).toEqual([]);
  });
});
