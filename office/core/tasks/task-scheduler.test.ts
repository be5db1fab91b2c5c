// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AdapterRegistry } from '../execution/adapter-registry';
import type { ExecutionRequest } from '../execution/execution-types';
import { ToolOperator } from '../execution/tool-operator';
import { CAPABILITIES } from '@tellaro/protocol/capabilities';
import { SettingsKeys } from '../settings';
import type { TaskType } from '../types';
import { deferred, events, officeFixture, scriptedAdapter, type ScriptedEvent } from '../../test-support/office-fixture';
import { TaskScheduler } from './task-scheduler';

const PAUSE = 1800;

function setup(script = (_: unknown): AsyncIterable<ScriptedEvent> => events({ type: 'result', message: 'done' })) {
  const office = officeFixture();
  const adapters = new AdapterRegistry();
  const scripted = scriptedAdapter(script);
  adapters.register(scripted.adapter);
  const operator = new ToolOperator(adapters, office.bus);
  const scheduler = new TaskScheduler({
    workers: office.workers,
    tasks: office.tasks,
    workstations: office.workstations,
    toolOperator: operator,
    bus: office.bus,
  });
  return { ...office, adapters, scripted, scheduler };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('TaskScheduler: one task', () => {
  it('assigns, walks, works, completes, notifies and frees the worker after the pause', async () => {
    const o = setup();
    const task = o.scheduler.createTask('Find sources', 'Read up on it', 'research');

    // Returned at once, already assigned and started (the worker was free).
    expect(task.assignedWorkerId).toBe('maya');
    expect(task.requiredCapability).toBe('web.search');
    expect(task.status).toBe('in_progress');
    expect(o.worker('maya').record.currentTaskId).toBe(task.id);
    expect(o.worker('maya').record.currentWorkstationId).toBe('research-desk');
    expect(o.figure('Maya').taskLine).toBe('Find sources');
    expect(o.walks).toEqual([expect.objectContaining({ who: 'Maya', point: { x: -6, y: 0, z: -1.8 } })]);

    await vi.advanceTimersByTimeAsync(0);
    expect(task.status).toBe('completed');
    expect(task.completedAt).toBeTypeOf('number');
    expect(task.result).toBe('done');
    expect(o.events('NOTIFY')).toEqual([{ message: 'Maya completed “Find sources”', tone: 'success' }]);
    expect(o.worker('maya').record.status).toBe('completed');

    await vi.advanceTimersByTimeAsync(PAUSE - 1);
    expect(o.worker('maya').record.currentTaskId).toBe(task.id);
    await vi.advanceTimersByTimeAsync(1);
    const maya = o.worker('maya').record;
    expect([maya.status, maya.currentTaskId, maya.currentWorkstationId, maya.currentToolId, maya.activity]).toEqual([
      'idle',
      undefined,
      undefined,
      undefined,
      undefined,
    ]);
    expect(o.figure('Maya').taskLine).toBeNull();
    expect(o.statuses('maya')).toEqual(['walking', 'working', 'completed', 'idle']);
    const taskEvents = o.names().filter((n) => n.startsWith('TASK_'));
    expect(taskEvents).toEqual(['TASK_CREATED', 'TASK_ASSIGNED', 'TASK_STARTED', 'TASK_COMPLETED']);
    // The persisted copy carries the final state.
    const stored = JSON.parse(localStorage.getItem(SettingsKeys.tasks)!);
    expect(stored).toEqual([expect.objectContaining({ id: task.id, status: 'completed', result: 'done' })]);
  });

  it('sends a task without a workspace without that member; a project task goes to Justin', async () => {
    const o = setup();
    const task = o.scheduler.createTask('Plan', 'Plan the launch', 'project');
    await vi.advanceTimersByTimeAsync(0);
    expect(o.scripted.requests[0].task.workspacePath).toBeUndefined();
    expect('workspacePath' in o.scripted.requests[0].task).toBe(false);
    expect(task.assignedWorkerId).toBe('jordan');
  });
});

describe('TaskScheduler: the capability a caller names', () => {
  it.each([
    ['vera', 'project', 'project.review'],
    ['miles', 'development', 'workstation.repair'],
  ] as const)('lets %s do %s work that requires %s, and hands that capability to the tool', async (workerId, type, capability) => {
    const o = setup();
    // The Codex adapter provides every capability of the catalogue.
    o.adapters.register({ ...o.scripted.adapter, capabilities: [...CAPABILITIES] });
    const task = o.scheduler.createTask('Check', 'brief', type, undefined, workerId, undefined, capability);
    expect(task.requiredCapability).toBe(capability);
    await vi.advanceTimersByTimeAsync(0);
    expect(task.status).toBe('completed');
    expect(o.scripted.requests[0].capability).toBe(capability);
  });
});

describe('TaskScheduler: queue per worker', () => {
  it('runs a busy worker’s tasks in order, the next starting 1800 ms after the previous ends', async () => {
    const gates = [deferred(), deferred()];
    let call = 0;
    const o = setup(async function* () {
      const gate = gates[call++];
      await gate.promise;
      yield { type: 'result', message: `answer ${call}` };
    });
    const first = o.scheduler.createTask('First', '', 'research');
    const second = o.scheduler.createTask('Second', '', 'research');
    expect(second.status).toBe('assigned');
    expect(o.scripted.requests).toHaveLength(1);

    gates[0].resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(first.status).toBe('completed');
    await vi.advanceTimersByTimeAsync(PAUSE - 1);
    expect(second.status).toBe('assigned');
    await vi.advanceTimersByTimeAsync(1);
    expect(second.status).toBe('in_progress');
    expect(o.scripted.requests.map((r) => r.task.title)).toEqual(['First', 'Second']);
    // Both go to the research desk: Maya holds no workstation of her own.
    expect(o.walks.map((w) => [w.who, w.point.z])).toEqual([
      ['Maya', -1.8],
      ['Maya', -1.8],
    ]);

    gates[1].resolve();
    await vi.advanceTimersByTimeAsync(PAUSE);
    expect(second.status).toBe('completed');
    expect(o.worker('maya').record.status).toBe('idle');
  });

  it('runs different workers at the same time', async () => {
    const gate = deferred();
    const o = setup(async function* () {
      await gate.promise;
      yield { type: 'result', message: 'ok' };
    });
    o.scheduler.createTask('Research', '', 'research');
    o.scheduler.createTask('Write', '', 'content');
    expect(o.scripted.requests.map((r) => r.workerId)).toEqual(['maya', 'sam']);
    gate.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(o.tasks.getAll().map((t) => t.status)).toEqual(['completed', 'completed']);
  });

  it('drops a task that has nowhere to go, leaving it assigned, and goes on with the next', async () => {
    const o = setup();
    const desk = o.workstations.getById('research-desk')!;
    o.workstations.getAll().splice(o.workstations.getAll().indexOf(desk), 1);
    const stranded = o.scheduler.createTask('Nowhere', '', 'research');
    expect(stranded.status).toBe('assigned');
    o.workstations.getAll().push(desk);
    const next = o.scheduler.createTask('Somewhere', '', 'research');
    await vi.advanceTimersByTimeAsync(0);
    expect([stranded.status, next.status]).toEqual(['assigned', 'completed']);
  });
});

describe('TaskScheduler: worker and workstation choice', () => {
  it.each<[string, TaskType, string | undefined, string, string]>([
    ['type default', 'design', undefined, 'lena', 'design-desk'],
    ['unknown worker id → type default', 'research', 'nobody', 'maya', 'research-desk'],
    ['named worker, type desk', 'development', 'alex', 'alex', 'developer-desk'],
    ['the IT support desk is Miles’s own', 'development', 'miles', 'miles', 'it-support-desk'],
  ])('%s', async (_label, type, workerId, expectedWorker, expectedDesk) => {
    const o = setup();
    const task = o.scheduler.createTask('T', 'd', type, '/work', workerId);
    expect(task.assignedWorkerId).toBe(expectedWorker);
    expect(o.worker(expectedWorker).record.currentWorkstationId).toBe(expectedDesk);
    const desk = o.workstations.getById(expectedDesk)!;
    expect(o.walks[0].point).toEqual(desk.interactionPoint);
  });

  it('walks a worker to its assigned desk even for another type of work', async () => {
    const o = setup();
    o.workstations.assign('content-desk', 'alex');
    o.scheduler.createTask('Fix', 'bug', 'development', undefined, 'alex');
    expect(o.worker('alex').record.currentWorkstationId).toBe('content-desk');
    expect(o.walks[0]).toMatchObject({ who: 'Alex', point: { x: 6, y: 0, z: -1.8 } });
  });
});

describe('TaskScheduler: failures', () => {
  const boom = (error: unknown) =>
    async function* (): AsyncGenerator<ScriptedEvent> {
      yield { type: 'started', message: 'Started', sandbox: 'read-only', workspacePath: '/w' };
      throw error;
    };
  it.each<[string, TaskType, string | undefined, (o: ReturnType<typeof setup>) => void, unknown, string, string]>([
    ['capability refusal', 'research', 'alex', () => {}, null, 'Alex', 'Alex lacks the required capability'],
    ['Vera cannot take project work', 'project', 'vera', () => {}, null, 'Vera', 'Vera lacks the required capability'],
    [
      'no adapter provides the capability',
      'research',
      undefined,
      (o) => o.adapters.register({ ...o.scripted.adapter, capabilities: ['content.create'] }),
      null,
      'Maya',
      'No tool provides web.search',
    ],
    ['companion refusal', 'research', undefined, () => {}, new Error('Workspace /x does not exist.'), 'Maya', 'Workspace /x does not exist.'],
    ['error without a message', 'research', undefined, () => {}, new Error(''), 'Maya', 'Tool execution failed'],
    ['thrown non-error', 'research', undefined, () => {}, 42, 'Maya', 'Tool execution failed'],
  ])('%s', async (_label, type, workerId, prepare, thrown, name, message) => {
    const o = setup(thrown === null ? undefined : boom(thrown));
    prepare(o);
    const task = o.scheduler.createTask('Job', 'brief', type, undefined, workerId);
    const id = task.assignedWorkerId!;
    await vi.advanceTimersByTimeAsync(0);

    expect(task.status).toBe('failed');
    expect(task.completedAt).toBeUndefined();
    expect(o.worker(id).record.activity).toBe(message);
    expect(o.worker(id).record.status).toBe('waiting');
    expect(o.events('TASK_FAILED')).toEqual([{ task, error: message }]);
    expect(o.events('NOTIFY')).toEqual([{ message: `${name}: ${message}`, tone: 'info' }]);
    await vi.advanceTimersByTimeAsync(PAUSE);
    expect(o.worker(id).record.status).toBe('idle');
    expect(o.worker(id).record.activity).toBeUndefined();
  });

  it('lets the next queued task run after a failure, and leaves other workers alone', async () => {
    let call = 0;
    const o = setup(async function* () {
      if (call++ === 0) throw new Error('first fails');
      yield { type: 'result', message: 'second works' };
    });
    const first = o.scheduler.createTask('One', '', 'research');
    const second = o.scheduler.createTask('Two', '', 'research');
    await vi.advanceTimersByTimeAsync(PAUSE);
    await vi.advanceTimersByTimeAsync(0);
    expect([first.status, second.status]).toEqual(['failed', 'completed']);
    expect(o.worker('sam').record.status).toBe('idle');
  });
});

describe('TaskScheduler: stopping and removing', () => {
  /** A run that streams a start and then waits for the model, never ending by itself. */
  const hanging = () => {
    const never = deferred();
    return async function* (): AsyncIterable<ScriptedEvent> {
      yield { type: 'started', message: 'Codex started', sandbox: 'workspace-write', workspacePath: '/w' };
      await never.promise;
    };
  };

  it('stops a running task at once: aborted run, failed as stopped, worker freed for the next task', async () => {
    let first = true;
    const o = setup(() => {
      if (!first) return events({ type: 'result', message: 'second done' });
      first = false;
      return hanging()();
    });
    const running = o.scheduler.createTask('Long job', 'Takes forever', 'research');
    const queued = o.scheduler.createTask('Next job', 'Short', 'research');
    await vi.advanceTimersByTimeAsync(0);
    expect(o.scheduler.isStoppable(running.id)).toBe(true);
    expect([o.scheduler.isStoppable(queued.id), o.scheduler.isQueued(queued.id)]).toEqual([false, true]);

    expect(o.scheduler.stopTask(running.id)).toBe(true);
    expect(o.scripted.requests[0].signal?.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(running.status).toBe('failed');
    expect(o.events('TASK_FAILED')).toEqual([{ task: running, error: 'Stopped by you' }]);
    expect(o.events('NOTIFY')).toEqual([{ message: 'Maya: Stopped by you', tone: 'info' }]);
    expect(o.worker('maya').record.activity).toBe('Stopped by you');
    expect(o.scheduler.isStoppable(running.id)).toBe(false);
    expect(o.scheduler.stopTask(running.id)).toBe(false);

    // The queue goes on after the usual pause.
    await vi.advanceTimersByTimeAsync(PAUSE);
    expect(queued.status).toBe('completed');
    expect(queued.result).toBe('second done');
  });

  it('fails as stopped whatever error the aborted run throws on its way out', async () => {
    const o = setup((request: unknown) => {
      const { signal } = request as ExecutionRequest;
      const gone = deferred<never>();
      signal?.addEventListener('abort', () => gone.reject(new TypeError('network error')));
      return (async function* () {
        await gone.promise;
      })();
    });
    const task = o.scheduler.createTask('Job', 'x', 'research');
    await vi.advanceTimersByTimeAsync(0);
    o.scheduler.stopTask(task.id);
    await vi.advanceTimersByTimeAsync(0);
    expect(o.events('TASK_FAILED')).toEqual([{ task, error: 'Stopped by you' }]);
  });

  it('takes a removed queued task out of the queue and keeps its record, failed as removed; never the running one', async () => {
    const o = setup(hanging());
    const running = o.scheduler.createTask('Long job', 'x', 'research');
    const queued = o.scheduler.createTask('Next job', 'y', 'research');
    await vi.advanceTimersByTimeAsync(0);

    expect(o.scheduler.removeQueuedTask(running.id)).toBe(false);
    expect(o.scheduler.removeQueuedTask(queued.id)).toBe(true);
    expect(o.scheduler.removeQueuedTask(queued.id)).toBe(false);
    expect(o.tasks.getById(queued.id)).toMatchObject({ status: 'failed', error: 'Removed from the queue' });
    expect(o.events('TASK_FAILED')).toEqual([{ task: queued, error: 'Removed from the queue' }]);
    expect(JSON.parse(localStorage.getItem(SettingsKeys.tasks)!).map((t: { id: string; status: string; error?: string }) => [t.id, t.status, t.error])).toEqual([
      [running.id, 'in_progress', undefined],
      [queued.id, 'failed', 'Removed from the queue'],
    ]);

    // Once the running task is stopped, the removed one never starts.
    o.scheduler.stopTask(running.id);
    await vi.advanceTimersByTimeAsync(PAUSE * 2);
    expect(o.scripted.requests).toHaveLength(1);
    expect(o.worker('maya').record.status).toBe('idle');
    expect(o.tasks.getById(running.id)).toMatchObject({ status: 'failed', error: 'Stopped by you' });
  });

  it('stores a running task as failed because the page went away, and aborts its run', async () => {
    const o = setup(hanging());
    const running = o.scheduler.createTask('Long job', 'x', 'research');
    await vi.advanceTimersByTimeAsync(0);
    o.scheduler.abandonRunning();
    // Stored at once: the page may be gone before the aborted run settles.
    expect(JSON.parse(localStorage.getItem(SettingsKeys.tasks)!)[0]).toMatchObject({
      id: running.id,
      status: 'failed',
      error: 'The office page was reloaded while this task ran',
    });
    expect(o.scripted.requests[0].signal?.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(o.events('TASK_FAILED')).toEqual([{ task: running, error: 'The office page was reloaded while this task ran' }]);
  });
});
