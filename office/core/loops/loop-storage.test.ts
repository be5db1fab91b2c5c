// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { EventBus } from '../event-bus';
import { MemoryStore, Settings, SettingsKeys, type WriteFailure } from '../settings';
import { LoopEngine } from './loop-engine';
import type { LoopDefinitionInput } from './loop-types';

const good = {
  id: 'keep',
  name: 'Nightly',
  ownerWorkerId: 'alex',
  trigger: { type: 'manual' },
  steps: [{ id: 'work', type: 'codex.task', name: 'Work', config: {} }],
  maxIterations: 3,
  maxRuntimeMinutes: 30,
  stopOnError: true,
  status: 'ready',
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
};
const run = (id: string, loopId: string, status = 'completed') => ({
  id,
  loopId,
  status,
  iteration: 1,
  startedAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
  taskIds: [],
  artifactIds: [],
  state: { stepIndex: 0 },
});

/** Every stored run, as a restart reads them: finished ones under their own key, then the ones still going. */
function storedRuns(store: MemoryStore): { id: string; status: string }[] {
  const read = (key: string) => JSON.parse(store.getItem(key) ?? '[]') as { id: string; status: string; startedAt: string }[];
  return [...read(SettingsKeys.loopFinishedExecutions), ...read(SettingsKeys.loopExecutions)].sort(
    (a, b) => Date.parse(a.startedAt) - Date.parse(b.startedAt),
  );
}

function load(loops: string | null, executions: string | null) {
  const store = new MemoryStore();
  if (loops !== null) store.setItem(SettingsKeys.loops, loops);
  if (executions !== null) store.setItem(SettingsKeys.loopExecutions, executions);
  const engine = new LoopEngine({ bus: new EventBus(), settings: new Settings(store) });
  return { engine, store };
}

describe('LoopEngine: loading what the store holds', () => {
  it.each([
    ['nothing stored', null, null, [], []],
    ['text that is not JSON', '{oops', 'nope', [], []],
    ['JSON that is not a list', '{"id":"keep"}', '42', [], []],
    ['entries that are not records, or lack an id or name', JSON.stringify([null, 7, 'x', { name: 'no id' }, { id: 'no-name' }, good]), '[]', ['keep'], []],
    ['a run with an unknown status or no loop id', JSON.stringify([good]), JSON.stringify([run('a', 'keep', 'exploded'), { id: 'b' }, run('c', 'keep')]), ['keep'], ['c']],
    ['a run of a loop that no longer exists', JSON.stringify([good]), JSON.stringify([run('a', 'gone'), run('b', 'keep')]), ['keep'], ['b']],
    [
      'the launch check loop, with its runs',
      JSON.stringify([good, { ...good, id: 'probe', name: 'Test launch loop' }]),
      JSON.stringify([run('a', 'probe'), run('b', 'keep')]),
      ['keep'],
      ['b'],
    ],
  ])('%s', (_label, loops, executions, loopIds, executionIds) => {
    const { engine, store } = load(loops, executions);
    expect(engine.getAll().map((d) => d.id)).toEqual(loopIds);
    expect(engine.getExecutions().map((x) => x.id)).toEqual(executionIds);
    // Both lists are written back as loaded, so a restart reads the same.
    expect(JSON.parse(store.getItem(SettingsKeys.loops)!).map((d: { id: string }) => d.id)).toEqual(loopIds);
    expect(storedRuns(store).map((x) => x.id)).toEqual(executionIds);
    const restarted = new LoopEngine({ bus: new EventBus(), settings: new Settings(store) });
    expect(restarted.getExecutions()).toEqual(engine.getExecutions());
  });

  it('keeps a check step\'s flag and a run\'s verdicts, dropping verdict entries of the wrong shape', () => {
    const checked = { ...good, steps: [...good.steps, { id: 'check', type: 'worker.task', name: 'Check', config: { verdict: true } }] };
    const verdicts = [
      { iteration: 1, stepId: 'check', verdict: 'fail', reasons: ['Too short.', 7], at: '2026-01-01T00:00:00.000Z' },
      { iteration: 2, stepId: 'check', verdict: 'maybe', reasons: [] },
      'nonsense',
      { iteration: 2, stepId: 'check', verdict: 'pass', reasons: 'not a list' },
    ];
    const { engine } = load(JSON.stringify([checked]), JSON.stringify([{ ...run('a', 'keep', 'completed'), verdicts }]));
    expect(engine.getAll()[0].steps[1].config).toEqual({ verdict: true });
    expect(engine.getExecutions()[0].verdicts).toEqual([
      { iteration: 1, stepId: 'check', verdict: 'fail', reasons: ['Too short.'], at: '2026-01-01T00:00:00.000Z' },
      { iteration: 2, stepId: 'check', verdict: 'pass', reasons: [], at: new Date(0).toISOString() },
    ]);
  });

  it('reads runs stored under one key before finished runs had their own, and a run found in both keys once', () => {
    const at = (minute: number) => `2026-01-01T00:0${minute}:00.000Z`;
    const store = new MemoryStore();
    store.setItem(SettingsKeys.loops, JSON.stringify([good]));
    // Closed between the two writes of a run that finished: still "running" under the first key.
    store.setItem(
      SettingsKeys.loopExecutions,
      JSON.stringify([{ ...run('old', 'keep'), startedAt: at(1) }, { ...run('both', 'keep', 'running'), startedAt: at(3) }]),
    );
    store.setItem(
      SettingsKeys.loopFinishedExecutions,
      JSON.stringify([{ ...run('earlier', 'keep', 'failed'), startedAt: at(0) }, { ...run('both', 'keep'), startedAt: at(3) }]),
    );
    const engine = new LoopEngine({ bus: new EventBus(), settings: new Settings(store) });
    expect(engine.getExecutions().map((x) => [x.id, x.status])).toEqual([
      ['earlier', 'failed'],
      ['old', 'completed'],
      ['both', 'completed'],
    ]);
    expect(engine.isInterrupted('keep')).toBe(false);
    // Written back apart: nothing still going, so the first key holds no run.
    expect(JSON.parse(store.getItem(SettingsKeys.loopExecutions)!)).toEqual([]);
    expect(storedRuns(store).map((x) => x.id)).toEqual(['earlier', 'old', 'both']);
  });

  it('keeps a loop with steps of unknown type or broken shape; its unknown steps pass when run', async () => {
    const loop = {
      ...good,
      maxIterations: 'many',
      steps: [{ id: 'odd', type: 'teleport', name: 'Odd', config: 'not a record' }, { type: 'no id' }, null],
    };
    const { engine } = load(JSON.stringify([loop]), null);
    const [stored] = engine.getAll();
    expect(stored.steps).toEqual([{ id: 'odd', type: 'teleport', name: 'Odd', config: {} }]);
    expect(stored.maxIterations).toBe(3);
    engine.connect(() => {
      throw new Error('no task expected');
    });
    engine.run('keep');
    await Promise.resolve();
    await Promise.resolve();
    expect(engine.getExecution('keep')).toMatchObject({ status: 'completed', state: { odd: 'complete' } });
  });

  it('keeps a run stored as running, marked interrupted: it cannot be run again until cancelled', async () => {
    const { engine } = load(JSON.stringify([good]), JSON.stringify([run('a', 'keep', 'running')]));
    const submitted: string[] = [];
    engine.connect((title) => {
      submitted.push(title);
      return { id: 'task-1', title, description: '', type: 'development', status: 'assigned', createdAt: 0 };
    });
    expect(engine.isInterrupted('keep')).toBe(true);
    expect(() => engine.run('keep')).toThrow('Loop is already running');
    engine.cancel('keep');
    expect(engine.getExecution('keep')!.status).toBe('cancelled');
    expect(engine.isInterrupted('keep')).toBe(false);

    // A run of this session is live, not interrupted, while it waits for its task.
    engine.run('keep');
    await Promise.resolve();
    expect(submitted).toEqual(['Nightly: Work']);
    expect(engine.getExecution('keep')!.status).toBe('running');
    expect(engine.isInterrupted('keep')).toBe(false);
  });

  it.each([
    ['a paused run, resumed', 'paused', 1, (e: LoopEngine) => e.resume('keep')],
    ['a waiting run, approved', 'waiting', 0, (e: LoopEngine) => e.review('keep', true)],
  ])('%s after a restart is driven again, not interrupted', (_label, status, stepIndex, wake) => {
    const loop = { ...good, steps: [{ id: 'approve', type: 'human_approval', name: 'Approve' }, ...good.steps] };
    const stored = { ...run('a', 'keep', status), startedAt: new Date().toISOString(), state: { stepIndex } };
    const { engine } = load(JSON.stringify([loop]), JSON.stringify([stored]));
    const submitted: string[] = [];
    engine.connect((title) => {
      submitted.push(title);
      return { id: 'task-1', title, description: '', type: 'development', status: 'assigned', createdAt: 0 };
    });
    wake(engine);
    expect(submitted).toEqual(['Nightly: Work']);
    expect(engine.getExecution('keep')!.status).toBe('running');
    expect(engine.isInterrupted('keep')).toBe(false);
  });
});

/** A store that refuses runs beyond its limit (both run keys together), the way a full browser store does. */
class SmallStore extends MemoryStore {
  constructor(public limit: number) {
    super();
  }
  override setItem(key: string, value: string): void {
    const runKeys: string[] = [SettingsKeys.loopExecutions, SettingsKeys.loopFinishedExecutions];
    if (runKeys.includes(key)) {
      const other = runKeys.find((k) => k !== key)!;
      if (value.length + (this.getItem(other)?.length ?? 0) > this.limit) throw new DOMException('full', 'QuotaExceededError');
    }
    super.setItem(key, value);
  }
}

describe('LoopEngine: a full store', () => {
  let failures: WriteFailure[];
  beforeEach(() => (failures = []));

  function engineOver(store: SmallStore) {
    const settings = new Settings(store);
    settings.onWriteFailure((f) => failures.push(f));
    return new LoopEngine({ bus: new EventBus(), settings });
  }

  it('gives up the oldest finished runs, never a definition or an unfinished run, and writes again', () => {
    const store = new SmallStore(Infinity);
    const runs = [run('old-1', 'keep'), run('waits', 'keep', 'waiting'), run('old-2', 'keep', 'failed'), run('new', 'keep')];
    store.setItem(SettingsKeys.loops, JSON.stringify([good]));
    store.setItem(SettingsKeys.loopExecutions, JSON.stringify(runs));
    const engine = engineOver(store);

    // Room for two runs, not three.
    store.limit = JSON.stringify([run('waits', 'keep', 'waiting'), run('new', 'keep')]).length + 20;
    const saved = engine.save({ ...(good as unknown as LoopDefinitionInput), name: 'Second' });

    const kept = engine.getExecutions().map((x) => x.id);
    expect(kept).toEqual(['waits', 'new']);
    expect(engine.getAll().map((d) => d.id)).toEqual(['keep', saved.id]);
    expect(storedRuns(store).map((x) => x.id).sort()).toEqual([...kept].sort());
    expect(JSON.parse(store.getItem(SettingsKeys.loops)!)).toHaveLength(2);
    expect(failures).toEqual([]);
  });

  it('tells the user when even that is not enough, and keeps everything in memory', () => {
    const store = new SmallStore(Infinity);
    store.setItem(SettingsKeys.loops, JSON.stringify([good]));
    store.setItem(SettingsKeys.loopExecutions, JSON.stringify([run('waits', 'keep', 'waiting')]));
    const engine = engineOver(store);
    store.limit = 10;
    engine.save({ ...(good as unknown as LoopDefinitionInput), name: 'Second' });
    expect(engine.getAll()).toHaveLength(2);
    expect(engine.getExecutions().map((x) => x.id)).toEqual(['waits']);
    expect(failures).toEqual([{ key: SettingsKeys.loopExecutions, full: true }]);
  });
});

describe('LoopEngine: a stored kit of the wrong shape', () => {
  it('still gives a task brief instead of breaking the run', async () => {
    const kit = { automation: { mode: 'auto' }, skill: { names: 'lint' }, connectors: {}, subagents: { enabled: true, maker: '' } };
    const { engine } = load(JSON.stringify([{ ...good, kit }]), null);
    const briefs: string[] = [];
    engine.connect((title, description) => {
      briefs.push(description);
      return { id: 'task-1', title, description, type: 'development', status: 'assigned', createdAt: 0 };
    });
    engine.run('keep');
    await Promise.resolve();
    expect(briefs[0].split('\n').slice(-7)).toEqual([
      'LOOP KIT',
      'Automation: auto',
      'Worktree: disabled',
      'Skills: none selected',
      'Connectors available through Codex: managed by Codex',
      'Subagents: Maker + Checker',
      'Memory: session only',
    ]);
  });
});

describe('LoopEngine: when changes are written', () => {
  it('writes a burst of run changes once, after the operation; a new definition at once; the page leaving flushes', async () => {
    const store = new MemoryStore();
    const writes: string[] = [];
    const counting = {
      getItem: (key: string) => store.getItem(key),
      removeItem: (key: string) => store.removeItem(key),
      setItem: (key: string, value: string) => {
        writes.push(key);
        store.setItem(key, value);
      },
    };
    store.setItem(SettingsKeys.loops, JSON.stringify([good]));
    store.setItem(SettingsKeys.loopExecutions, JSON.stringify([run('old', 'keep'), run('older', 'keep', 'failed')]));
    const scheduled: (() => void)[] = [];
    const engine = new LoopEngine({
      bus: new EventBus(),
      settings: new Settings(counting),
      scheduleWrite: (write) => scheduled.push(write),
    });
    const stored = () => storedRuns(store);
    writes.length = 0;
    engine.connect((title) => ({ id: 'task-1', title, description: '', type: 'development', status: 'assigned', createdAt: 0 }));

    engine.run('keep');
    await Promise.resolve();
    engine.pause('keep');
    // Four changes (start, step, task out, pause), nothing written yet, one write waiting.
    expect([writes.length, scheduled.length]).toEqual([0, 1]);
    scheduled.shift()!();
    // The finished runs did not change: their key is not written again.
    expect(writes).toEqual([SettingsKeys.loops, SettingsKeys.loopExecutions]);
    expect(stored().map((x) => x.status)).toEqual(['completed', 'failed', 'paused']);

    // A run that finishes moves to the finished key, written first; what is stored still matches every run.
    writes.length = 0;
    engine.cancel('keep');
    engine.flush();
    expect(writes).toEqual([SettingsKeys.loops, SettingsKeys.loopFinishedExecutions, SettingsKeys.loopExecutions]);
    expect(stored().at(-1)).toEqual(engine.getExecution('keep'));
    expect(stored()).toEqual(engine.getExecutions());

    writes.length = 0;
    const saved = engine.save({ ...(good as unknown as LoopDefinitionInput), name: 'Second' });
    expect(writes).toEqual([SettingsKeys.loops, SettingsKeys.loopExecutions]);
    expect(JSON.parse(store.getItem(SettingsKeys.loops)!).map((d: { id: string }) => d.id)).toEqual(['keep', saved.id]);
    // What was written at once is not written again by the scheduled write.
    writes.length = 0;
    for (const write of scheduled.splice(0)) write();
    expect(writes).toEqual([]);
  });
});
