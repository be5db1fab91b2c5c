// @vitest-environment happy-dom
import type { KnownOfficeEvent, TaskStartedOfficeEvent } from '@tellaro/protocol/office-events';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { officeFixture } from '../../test-support/office-fixture';
import { OfficeEventStreamClient, type EventSourceLike } from './office-event-stream-client';

const TURN_END_PAUSE = 2200;

function setup() {
  const office = officeFixture();
  const opened: string[] = [];
  let listener: ((event: { data: unknown }) => void) | undefined;
  const stream: EventSourceLike = {
    addEventListener: (_type, l) => {
      listener = l;
    },
  };
  new OfficeEventStreamClient({
    workers: office.workers,
    tasks: office.tasks,
    workstations: office.workstations,
    bus: office.bus,
    openStream: (path) => {
      opened.push(path);
      return stream;
    },
  });
  /** Anything at all, as a foreign runtime or a broken line may bring it. */
  const sendRaw = (data: unknown) => listener!({ data: typeof data === 'string' ? data : JSON.stringify(data) });
  /** An event as our own runtimes report it. */
  const send = (event: KnownOfficeEvent) => sendRaw(event);
  return { ...office, opened, send, sendRaw };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('OfficeEventStreamClient: started turns', () => {
  it('opens the stream at once, at the companion’s office events path', () => {
    expect(setup().opened).toEqual(['/local-api/office-events']);
  });

  it('mirrors a started turn as an in-progress task, walks the worker to the type’s desk and selects it', async () => {
    const o = setup();
    o.workstations.assign('content-desk', 'vera'); // assignments are not consulted
    o.worker('vera').record.lastResult = 'old';
    o.send({
      type: 'task.started',
      workerId: 'vera',
      sessionId: 's1',
      title: 'x'.repeat(200),
      runtime: { id: 'codex-cli', name: 'Codex CLI' },
      lane: { workspacePath: '/repo', worktreePath: '/repo/.wt/1' },
      workspacePath: '/ignored',
      projectId: 'p9',
      outputRoot: '/out',
      tool: 'shell',
    });
    const [task] = o.tasks.getAll();
    expect(task).toMatchObject({
      title: 'x'.repeat(120),
      description: 'Task submitted through Codex CLI',
      type: 'project',
      workspacePath: '/repo',
      runtimeId: 'codex-cli',
      runtimeName: 'Codex CLI',
      projectId: 'p9',
      projectRoot: '/repo',
      outputRoot: '/out',
      executionRoot: '/repo/.wt/1',
      worktreePath: '/repo/.wt/1',
      executionSessionId: 's1',
      assignedWorkerId: 'vera',
      requiredCapability: 'project.create',
      status: 'in_progress',
    });
    const vera = o.worker('vera').record;
    expect(vera).toMatchObject({
      currentTaskId: task.id,
      currentWorkstationId: 'project-desk',
      currentToolId: 'shell',
      currentRuntimeName: 'Codex CLI',
      currentWorkspacePath: '/repo',
      currentWorktreePath: '/repo/.wt/1',
      activity: 'Codex CLI activated this lane',
      lastResult: undefined,
    });
    expect(vera.activityLog.map((e) => e.message)).toEqual([`Codex CLI assigned: ${'x'.repeat(120)}`]);
    expect(o.figure('Vera').taskLine).toBe('x'.repeat(28));
    expect(o.events('WORKER_SELECTED')).toEqual(['vera']);
    expect(o.names()).not.toContain('TASK_ASSIGNED');
    expect(o.names()).not.toContain('TASK_STARTED');
    expect(o.walks).toEqual([expect.objectContaining({ who: 'Vera', point: { x: 5.6, y: 0, z: 2.5 } })]);
    expect(vera.status).toBe('walking');
    o.walks[0].arrive();
    await vi.advanceTimersByTimeAsync(0);
    expect(vera.status).toBe('working');
  });

  it.each<[string, Partial<TaskStartedOfficeEvent>, string, string, string]>([
    ['the lane’s worker wins', { lane: { workerId: 'sam' }, workerId: 'alex' }, 'sam', 'content', 'Codex task'],
    ['no worker id means Alex', {}, 'alex', 'development', 'Codex task'],
    ['an explicit task type and the task’s title win', { workerId: 'maya', taskType: 'design', task: { title: 'Mood board' }, title: 'other' }, 'maya', 'design', 'Mood board'],
    ['Miles without a type does development work', { workerId: 'miles' }, 'miles', 'development', 'Codex task'],
  ])('%s', (_label, fields, workerId, type, title) => {
    const o = setup();
    o.send({ ...fields, type: 'task.started', sessionId: 's' });
    expect(o.tasks.getAll()).toEqual([expect.objectContaining({ assignedWorkerId: workerId, type, title })]);
  });

  it('does not move on to walking status on arrival when the worker has been given other work meanwhile', async () => {
    const o = setup();
    o.send({ type: 'task.started', workerId: 'maya', sessionId: 's1' });
    o.worker('maya').record.currentTaskId = 'something-else';
    o.walks[0].arrive();
    await vi.advanceTimersByTimeAsync(0);
    expect(o.worker('maya').record.status).toBe('walking');
  });
});

describe('OfficeEventStreamClient: events that change nothing', () => {
  it.each<[string, unknown]>([
    ['lane family', { type: 'lane.updated', workerId: 'sam', activity: 'x' }],
    ['runtime family', { type: 'runtime.ready', workerId: 'sam' }],
    ['subagent family', { type: 'subagent.started', workerId: 'sam' }],
    ['verification family', { type: 'verification.passed', workerId: 'sam' }],
    ['unknown worker', { type: 'tool.started', workerId: 'nobody', tool: 'x' }],
    ['unknown task type', { type: 'task.started', workerId: 'sam', taskType: 'gardening' }],
    ['not JSON', '{broken'],
    ['JSON that is not an object', '[1,2]'],
  ])('%s', (_label, data) => {
    const o = setup();
    const before = JSON.stringify(o.workers.getAll().map((w) => w.record));
    o.sendRaw(data);
    expect(JSON.stringify(o.workers.getAll().map((w) => w.record))).toBe(before);
    expect(o.tasks.getAll()).toEqual([]);
    expect(o.log).toEqual([]);
  });
});

describe('OfficeEventStreamClient: activity during a turn', () => {
  it.each<[string, object, string | undefined, string, string, string]>([
    ['tool text without activity', { type: 'tool.started', tool: 'npm test' }, 'npm test', 'npm test', 'npm test', 'working'],
    ['activity and detail', { type: 'progress', activity: 'Editing', detail: 'src/a.ts' }, undefined, 'Editing', 'Editing — src/a.ts', 'idle'],
    ['nothing but a type', { type: 'tool.completed' }, undefined, 'Codex is working', 'Codex is working', 'working'],
    ['an approval request', { type: 'approval.requested', activity: 'Needs approval' }, undefined, 'Needs approval', 'Needs approval', 'waiting'],
    ['a named runtime', { type: 'progress', runtime: { name: 'Builder' } }, undefined, 'Builder is working', 'Builder is working', 'idle'],
  ])('%s', (_label, event, toolId, activity, logged, status) => {
    const o = setup();
    o.sendRaw({ workerId: 'sam', ...event });
    const sam = o.worker('sam').record;
    expect(sam.currentToolId).toBe(toolId);
    expect(sam.activity).toBe(activity);
    expect(sam.activityLog.at(-1)?.message).toBe(logged);
    expect(sam.status).toBe(status);
  });

  it.each([
    ["names the session's task", 's1', 'Deploy the site'],
    ['names what it asks without a known session', 'unknown', 'Needs approval'],
  ])('an approval request %s to whoever listens', (_label, sessionId, subject) => {
    const o = setup();
    const heard: unknown[] = [];
    o.bus.on('OUTSIDE_APPROVAL_REQUESTED', (e) => heard.push(e));
    o.send({ type: 'task.started', workerId: 'sam', sessionId: 's1', title: 'Deploy the site' });
    o.sendRaw({ type: 'approval.requested', workerId: 'sam', sessionId, activity: 'Needs approval' });
    expect(heard).toEqual([{ workerId: 'sam', subject }]);
  });

  it('attaches titled artifacts to the session’s task only', () => {
    const o = setup();
    o.send({ type: 'task.started', workerId: 'lena', sessionId: 's1' });
    o.send({ type: 'artifact.created', workerId: 'lena', sessionId: 's1', artifact: { title: 'logo.png', path: '/out/logo.png' } });
    o.sendRaw({ type: 'artifact.created', workerId: 'lena', sessionId: 's1', artifact: { path: '/out/untitled' } });
    o.send({ type: 'artifact.created', workerId: 'lena', sessionId: 'other', artifact: { title: 'elsewhere' } });
    const [task] = o.tasks.getAll();
    expect(task.artifacts).toEqual([{ title: 'logo.png', path: '/out/logo.png' }]);
    expect(o.worker('lena').record.activityLog).toHaveLength(4);
    const stored = JSON.parse(localStorage.getItem('quorvane.tasks')!);
    expect(stored[0].artifacts).toEqual([{ title: 'logo.png', path: '/out/logo.png' }]);
  });
});

describe('OfficeEventStreamClient: finishing a turn', () => {
  it('completes the session’s task, keeps the result, and frees the worker 2200 ms later', async () => {
    const o = setup();
    o.send({ type: 'task.started', workerId: 'alex', sessionId: 's1', title: 'Refactor' });
    o.send({ type: 'task.completed', workerId: 'alex', sessionId: 's1', result: 'Refactored.' });
    const [task] = o.tasks.getAll();
    expect(task).toMatchObject({ status: 'completed', result: 'Refactored.' });
    expect(task.completedAt).toBeTypeOf('number');
    expect(o.events('TASK_COMPLETED')).toEqual([task]);
    const alex = o.worker('alex').record;
    expect([alex.status, alex.lastResult]).toEqual(['completed', 'Refactored.']);
    await vi.advanceTimersByTimeAsync(TURN_END_PAUSE - 1);
    expect(alex.currentTaskId).toBe(task.id);
    await vi.advanceTimersByTimeAsync(1);
    expect(alex).toMatchObject({
      status: 'idle',
      currentTaskId: undefined,
      currentWorkstationId: undefined,
      currentToolId: undefined,
      currentRuntimeName: undefined,
      currentWorkspacePath: undefined,
      currentWorktreePath: undefined,
      activity: undefined,
      lastResult: 'Refactored.',
    });
    expect(o.figure('Alex').taskLine).toBeNull();
  });

  it('fails the task with the detail as its result, shows waiting, then idle', async () => {
    const o = setup();
    o.send({ type: 'task.started', workerId: 'sam', sessionId: 's1' });
    o.send({ type: 'task.failed', workerId: 'sam', sessionId: 's1', detail: 'Model unreachable' });
    const [task] = o.tasks.getAll();
    expect(task).toMatchObject({ status: 'failed', result: 'Model unreachable' });
    expect(o.events('TASK_COMPLETED')).toEqual([]);
    expect(o.events('TASK_FAILED')).toEqual([{ task, error: 'Model unreachable' }]);
    expect(o.worker('sam').record.status).toBe('waiting');
    await vi.advanceTimersByTimeAsync(TURN_END_PAUSE);
    expect(o.worker('sam').record.status).toBe('idle');
  });

  it('leaves a worker alone that has moved on, but resets it for an unknown session', async () => {
    const o = setup();
    o.send({ type: 'task.started', workerId: 'maya', sessionId: 's1' });
    o.send({ type: 'task.completed', workerId: 'maya', sessionId: 's1' });
    o.worker('maya').record.currentTaskId = 'next-task';
    await vi.advanceTimersByTimeAsync(TURN_END_PAUSE);
    expect(o.worker('maya').record.currentTaskId).toBe('next-task');

    o.send({ type: 'task.completed', workerId: 'maya', sessionId: 'from-before-restart' });
    await vi.advanceTimersByTimeAsync(TURN_END_PAUSE);
    expect(o.worker('maya').record).toMatchObject({ status: 'idle', currentTaskId: undefined });
  });
});
