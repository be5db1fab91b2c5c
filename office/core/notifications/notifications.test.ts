import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EventBus } from '../event-bus';
import type { TaskRecord } from '../types';
import { countAttention } from './attention-counts';
import { composeNotice, type NoticeEvent } from './desktop-notice';
import { DesktopNotifier } from './desktop-notifier';

const event = (kind: NoticeEvent['kind'], workerId: string, subject = `${workerId}'s work`): NoticeEvent => ({
  kind,
  workerId,
  workerName: workerId[0].toUpperCase() + workerId.slice(1),
  subject,
});

describe('what a notification says', () => {
  it.each([
    ['one finished task', [event('completed', 'alex', 'Fix login')], { title: 'Alex finished a task', body: 'Fix login', workerId: 'alex' }],
    ['one failure', [event('failed', 'maya', 'Deploy')], { title: "Maya's task failed", body: 'Deploy' }],
    ['one approval', [event('approval', 'sam', 'Run tests')], { title: 'Sam asks for your approval', body: 'Run tests' }],
    ['one waiting loop', [event('waiting', 'jordan', 'Nightly review')], { title: "Jordan's loop waits for you", body: 'Nightly review' }],
    [
      'three workers finishing',
      [event('completed', 'alex'), event('completed', 'maya'), event('completed', 'sam')],
      { title: '3 workers finished', body: "Alex: alex's work\nMaya: maya's work\nSam: sam's work", workerId: 'alex' },
    ],
    ['one worker finishing twice', [event('completed', 'alex', 'A'), event('completed', 'alex', 'B')], { title: '2 tasks finished' }],
    [
      'a burst with an approval: a click opens the worker who waits',
      [event('completed', 'alex'), event('failed', 'maya'), event('approval', 'sam')],
      { title: '3 updates from your workers', workerId: 'sam', kind: 'approval' },
    ],
    [
      'more than three are counted, not listed',
      ['alex', 'maya', 'sam', 'lena', 'vera'].map((w) => event('failed', w)),
      { title: '5 tasks failed', body: "Alex: alex's work\nMaya: maya's work\nSam: sam's work\nand 2 more" },
    ],
  ])('%s', (_name, events, expected) => {
    expect(composeNotice(events)).toMatchObject(expected);
  });
});

describe('the notifier', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup() {
    const bus = new EventBus();
    const shown: Array<{ title: string; workerId: string }> = [];
    const state = { enabled: true, attended: false, loops: [] as Array<{ id: string; name: string; status: string; ownerWorkerId: string }> };
    new DesktopNotifier({
      bus,
      workerName: (id) => ({ alex: 'Alex', maya: 'Maya' })[id],
      taskTitle: (id) => (id === 't-1' ? 'Fix login' : undefined),
      loops: () => state.loops,
      enabled: () => state.enabled,
      attended: () => state.attended,
      show: (notice) => shown.push(notice),
      burstMs: 1000,
    });
    const task = (id: string, workerId: string): TaskRecord =>
      ({ id, title: `Task ${id}`, assignedWorkerId: workerId, status: 'completed' }) as TaskRecord;
    return { bus, shown, state, task };
  }

  it('makes one notification of a burst, and a new one for a later event', () => {
    const { bus, shown, task } = setup();
    bus.emit('TASK_COMPLETED', task('t-1', 'alex'));
    bus.emit('TASK_FAILED', { task: task('t-2', 'maya'), error: 'boom' });
    bus.emit('WORKER_APPROVAL_REQUIRED', { workerId: 'alex', taskId: 't-1', executionId: 'e', approvalId: 'a' });
    bus.emit('OUTSIDE_APPROVAL_REQUESTED', { workerId: 'maya', subject: 'Push the branch' });
    expect(shown).toEqual([]);
    vi.advanceTimersByTime(1000);
    expect(shown).toMatchObject([{ title: '4 updates from your workers', workerId: 'alex' }]);
    bus.emit('TASK_COMPLETED', task('t-3', 'maya'));
    vi.advanceTimersByTime(1000);
    expect(shown.map((n) => n.title)).toEqual(['4 updates from your workers', 'Maya finished a task']);
  });

  it.each([
    ['switched off', { enabled: false }],
    ['the user looks at the office', { attended: true }],
  ])('sends nothing while %s', (_name, change) => {
    const { bus, shown, state, task } = setup();
    Object.assign(state, change);
    bus.emit('TASK_COMPLETED', task('t-1', 'alex'));
    vi.advanceTimersByTime(5000);
    expect(shown).toEqual([]);
  });

  it('drops a gathered burst when switched off or looked at before it is sent', () => {
    const { bus, shown, state, task } = setup();
    bus.emit('TASK_COMPLETED', task('t-1', 'alex'));
    state.attended = true;
    vi.advanceTimersByTime(1000);
    expect(shown).toEqual([]);
  });

  it('tells of a loop once when it starts to wait for the user', () => {
    const { bus, shown, state } = setup();
    state.loops = [{ id: 'l-1', name: 'Nightly review', status: 'running', ownerWorkerId: 'maya' }];
    bus.emit('LOOPS_CHANGED');
    state.loops = [{ ...state.loops[0], status: 'waiting' }];
    bus.emit('LOOPS_CHANGED');
    bus.emit('LOOPS_CHANGED');
    vi.advanceTimersByTime(1000);
    expect(shown).toMatchObject([{ title: "Maya's loop waits for you", body: 'Nightly review', workerId: 'maya' }]);
  });
});

describe('what the tray counts', () => {
  it.each([
    ['nobody busy', [], [], [], { working: 0, waiting: 0 }],
    ['walking to a desk counts as working', [['alex', 'walking'], ['maya', 'working'], ['sam', 'idle']], [], [], { working: 2, waiting: 0 }],
    ['a worker with an approval waits, and is not counted as working too', [['alex', 'working']], ['alex'], [], { working: 0, waiting: 1 }],
    ['one worker waiting twice is one', [['alex', 'working']], ['alex'], ['alex'], { working: 0, waiting: 1 }],
    ['a waiting loop', [['maya', 'working'], ['jordan', 'idle']], [], ['jordan'], { working: 1, waiting: 1 }],
  ] as const)('%s', (_name, workers, approvals, loops, expected) => {
    expect(
      countAttention({
        workers: workers.map(([id, status]) => ({ id, status })),
        approvalWorkerIds: approvals,
        waitingLoopWorkerIds: loops,
      }),
    ).toEqual(expected);
  });
});

describe('campaign steps waiting for the user', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('tells of an operation once when it comes to await approval, not of those awaiting it at the first look', () => {
    const shown: Array<{ title: string; body: string; workerId: string }> = [];
    const notifier = new DesktopNotifier({
      bus: new EventBus(),
      workerName: (id) => ({ maya: 'Maya', lena: 'Lena' })[id],
      taskTitle: () => undefined,
      loops: () => [],
      enabled: () => true,
      attended: () => false,
      show: (notice) => shown.push(notice),
      burstMs: 1000,
    });
    const op = (id: string, workerId: string, status: string) => ({ id, workerId, title: `Step ${id}`, status });
    notifier.campaignOperations([op('o-1', 'maya', 'awaiting_approval'), op('o-2', 'lena', 'running')]);
    notifier.campaignOperations([op('o-1', 'maya', 'awaiting_approval'), op('o-2', 'lena', 'awaiting_approval')]);
    notifier.campaignOperations([op('o-1', 'maya', 'approved'), op('o-2', 'lena', 'awaiting_approval')]);
    vi.advanceTimersByTime(1000);
    expect(shown).toMatchObject([{ title: "Lena's campaign work waits for your approval", body: 'Step o-2', workerId: 'lena' }]);
  });
});
