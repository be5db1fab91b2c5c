// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AdapterRegistry } from '../execution/adapter-registry';
import type { ExecutionRequest } from '../execution/execution-types';
import { ToolOperator } from '../execution/tool-operator';
import { Settings, SettingsKeys } from '../settings';
import { TaskScheduler } from '../tasks/task-scheduler';
import { deferred, officeFixture, scriptedAdapter } from '../../test-support/office-fixture';
import { CompanionLostError } from '../execution/codex-adapter';
import { LoopEngine, NO_VERDICT } from './loop-engine';
import { copyTemplateSteps, loopTemplate } from './loop-templates';
import type { LoopDefinitionInput } from './loop-types';

/** How long a worker shows its outcome before taking the next task. */
const PAUSE = 1800;

/** How a request's run ends: resolves to finish it well (a check's answer, when it returns one), throws to fail it. */
type Behaviour = (request: ExecutionRequest) => Promise<string | void> | string | void;
const PASS = JSON.stringify({ verdict: 'pass', reasons: ['Looks right.'] });
const FAIL = (...reasons: string[]) => JSON.stringify({ verdict: 'fail', reasons });

function setup(behave: Behaviour = () => {}, options: { companionAnswers?: () => Promise<void> } = {}) {
  const office = officeFixture();
  const adapters = new AdapterRegistry();
  const scripted = scriptedAdapter(async function* (request) {
    const verdict = await behave(request);
    const answer = request.task.resultFormat === 'verdict' ? (verdict ?? PASS) : `done: ${request.task.title}`;
    yield { type: 'result', message: answer };
  });
  adapters.register(scripted.adapter);
  const scheduler = new TaskScheduler({
    workers: office.workers,
    tasks: office.tasks,
    workstations: office.workstations,
    toolOperator: new ToolOperator(adapters, office.bus),
    bus: office.bus,
  });
  const loops = new LoopEngine({ bus: office.bus, settings: new Settings(localStorage), companionAnswers: options.companionAnswers });
  loops.connect((title, description, type, workspacePath, options) =>
    scheduler.createTask(title, description, type, workspacePath, undefined, undefined, undefined, options),
  );
  /** Who was asked to do what, in request order. */
  const asked = () => scripted.requests.map((r) => [r.workerId, r.task.title]);
  return { ...office, scheduler, loops, scripted, asked };
}

function fromTemplate(templateId: string, fields: Partial<LoopDefinitionInput> = {}): LoopDefinitionInput {
  return {
    name: 'Nightly',
    description: 'Keep the build green',
    templateId,
    ownerWorkerId: 'alex',
    trigger: { type: 'manual' },
    steps: copyTemplateSteps(loopTemplate(templateId)!),
    ...fields,
  };
}

/** Lets every worker finish and rest, and every scheduled step run. */
const settle = () => vi.advanceTimersByTimeAsync(PAUSE * 4);

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('LoopEngine: saving', () => {
  it.each([
    ['nothing given: the defaults', {}, [3, 30, true]],
    ['below the range', { maxIterations: 0, maxRuntimeMinutes: 0 }, [1, 1, true]],
    ['above the range', { maxIterations: 25, maxRuntimeMinutes: 500 }, [10, 240, true]],
    ['inside the range, errors tolerated', { maxIterations: 7, maxRuntimeMinutes: 45, stopOnError: false }, [7, 45, false]],
  ])('%s', (_label, fields, [iterations, minutes, stopOnError]) => {
    const o = setup();
    const saved = o.loops.save(fromTemplate('goal-loop', fields));
    expect([saved.maxIterations, saved.maxRuntimeMinutes, saved.stopOnError]).toEqual([iterations, minutes, stopOnError]);
    expect(saved.status).toBe('ready');
    expect(saved.createdAt).toBe(saved.updatedAt);
    const stored = JSON.parse(localStorage.getItem(SettingsKeys.loops)!);
    expect(stored).toEqual([expect.objectContaining({ id: saved.id, maxIterations: iterations, maxRuntimeMinutes: minutes })]);
  });
});

describe('LoopEngine: a run through sequential steps', () => {
  it('goal loop: one development task for Alex, then its completion check answers a verdict, and a pass completes the run', async () => {
    const o = setup();
    const changes: number[] = [];
    o.bus.on('LOOPS_CHANGED', () => changes.push(1));
    const loop = o.loops.save(fromTemplate('goal-loop', { stopCondition: { description: 'CI is green' } }));
    const started = o.loops.run(loop.id);
    expect(started).toMatchObject({ status: 'running', iteration: 1, state: { stepIndex: 0 }, taskIds: [] });
    expect(o.asked()).toEqual([]); // the first step starts right after this operation, not inside it

    await vi.advanceTimersByTimeAsync(0);
    expect(o.asked()).toEqual([['alex', 'Nightly: Codex work']]);
    const task = o.scripted.requests[0].task;
    expect(task.type).toBe('development');
    expect(task.resultFormat).toBeUndefined();
    expect(task.description).toBe(
      [
        'Keep the build green',
        '',
        'Step: Codex work',
        'Loop goal: Keep the build green',
        'Completion condition: CI is green',
        'Iteration 1 of 3.',
      ].join('\n'),
    );

    await settle();
    expect(o.asked()).toEqual([
      ['alex', 'Nightly: Codex work'],
      ['alex', 'Nightly: Completion check'],
    ]);
    const check = o.scripted.requests[1].task;
    expect(check.resultFormat).toBe('verdict');
    expect(check.description).toContain('Step: Completion check\nLoop goal: Keep the build green\nCompletion condition: CI is green');
    expect(check.description).toContain('\nCHECK\n');
    await settle();
    const run = o.loops.getExecution(loop.id)!;
    expect(run.status).toBe('completed');
    expect(run.completedAt).toBeTypeOf('string');
    expect(run.taskIds).toEqual([task.id, check.id]);
    expect(run.state).toEqual({ stepIndex: 3, lastResult: 'done: Nightly: Codex work', verify: 'verified', done: 'passed' });
    expect(run.verdicts).toEqual([{ iteration: 1, stepId: 'done', verdict: 'pass', reasons: ['Looks right.'], at: expect.any(String) }]);
    expect(o.loops.getAll()[0].status).toBe('completed');
    expect(changes.length).toBeGreaterThan(0);
    // What is in memory is what a restart would read: the finished run under its own key, none still going.
    expect(JSON.parse(localStorage.getItem(SettingsKeys.loopFinishedExecutions)!)).toEqual(o.loops.getExecutions());
    expect(JSON.parse(localStorage.getItem(SettingsKeys.loopExecutions)!)).toEqual([]);
  });

  it('build → test → fix: the steps run one after another, each waiting for the last', async () => {
    const gate = deferred();
    const o = setup((r) => (r.task.title.endsWith('Build') ? gate.promise : undefined));
    const loop = o.loops.save(fromTemplate('build-test-fix'));
    o.loops.run(loop.id);
    await vi.advanceTimersByTimeAsync(0);
    expect(o.asked()).toEqual([['alex', 'Nightly: Build']]);
    await settle();
    expect(o.asked()).toHaveLength(1); // still building
    gate.resolve();
    await settle();
    expect(o.asked()).toEqual([
      ['alex', 'Nightly: Build'],
      ['alex', 'Nightly: Run tests'],
    ]);
    expect(o.loops.getExecution(loop.id)).toMatchObject({ status: 'completed', state: { verify: 'verified' } });
  });

  it('a step meant for Miles runs as development work for Alex; a delegate step without lanes is one task', async () => {
    const o = setup();
    const loop = o.loops.save(
      fromTemplate('goal-loop', {
        steps: [
          { id: 'a', type: 'worker.task', name: 'Tidy', config: { workerId: 'miles' } },
          { id: 'b', type: 'delegate', name: 'Hand off', config: { workerId: 'sam', lanes: [] } },
        ],
      }),
    );
    o.loops.run(loop.id);
    await settle();
    await settle();
    expect(o.asked()).toEqual([
      ['alex', 'Nightly: Tidy'],
      ['sam', 'Nightly: Hand off'],
    ]);
    expect(o.loops.getExecution(loop.id)!.status).toBe('completed');
  });
});

describe('LoopEngine: failed tasks and retries', () => {
  // Failures per attempt: true fails that attempt of the work step.
  it.each([
    ['stop on error: the first failure ends the run', true, 3, [true], 'failed', 1, 1],
    ['no stop on error: failures restart the steps until the last iteration fails', false, 3, [true, true, true], 'failed', 3, 3],
    ['no stop on error: the second iteration succeeds', false, 3, [true, false], 'completed', 2, 2],
    ['one iteration allowed: no retry at all', false, 1, [true], 'failed', 1, 1],
  ])('%s', async (_label, stopOnError, maxIterations, failures, status, iteration, attempts) => {
    let attempt = 0;
    const o = setup(() => {
      if (failures[attempt++]) throw new Error('tests red');
    });
    // Work and an instant verify, no check task: only task failures send this run round.
    const steps = copyTemplateSteps(loopTemplate('goal-loop')!).filter((step) => step.id !== 'done');
    const loop = o.loops.save(fromTemplate('goal-loop', { stopOnError, maxIterations, steps }));
    o.loops.run(loop.id);
    for (let i = 0; i < 4; i++) await settle();

    const run = o.loops.getExecution(loop.id)!;
    expect([run.status, run.iteration, o.asked().length]).toEqual([status, iteration, attempts]);
    expect(run.taskIds).toHaveLength(attempts);
    if (status === 'failed') expect(run.error).toBe('tests red');
    expect(o.loops.getAll()[0].status).toBe(status);
    // Each retry says which iteration it is.
    expect(o.scripted.requests.map((r) => r.task.description.split('\n')[5])).toEqual(
      Array.from({ length: attempts }, (_, i) => `Iteration ${i + 1} of ${maxIterations}.`),
    );
  });
});

describe('LoopEngine: checks decide', () => {
  type Answer = string | (() => never);
  const lost = () => {
    throw new CompanionLostError('The Tellaro companion stopped answering while this task ran.');
  };
  /** The checker's answer per attempt; the maker always finishes. */
  const checkerAnswers = (...answers: Answer[]) => {
    let attempt = 0;
    return (request: ExecutionRequest) => {
      if (!request.task.title.endsWith('Checker')) return undefined;
      const answer = answers[attempt++] ?? PASS;
      return typeof answer === 'function' ? answer() : answer;
    };
  };
  const makerBriefs = (o: ReturnType<typeof setup>) => o.scripted.requests.filter((r) => r.task.title.endsWith('Maker')).map((r) => r.task.description);

  it.each([
    ['a pass completes the run', [PASS], 'completed', [['pass', ['Looks right.']]]],
    ['a fail sends the maker round again with the reasons, then a pass', [FAIL('The total is wrong.', 'Tests are missing.'), PASS], 'completed', [['fail', ['The total is wrong.', 'Tests are missing.']], ['pass', ['Looks right.']]]],
    ['an answer that is not a verdict counts as a failed check', ['Hi from the fake model.', PASS], 'completed', [['fail', [NO_VERDICT]], ['pass', ['Looks right.']]]],
    ['a verdict with other fields is no verdict', [JSON.stringify({ verdict: 'pass', reasons: [], score: 3 }), PASS], 'completed', [['fail', [NO_VERDICT]], ['pass', ['Looks right.']]]],
    ['failing every time ends at the iteration limit', [FAIL('Still wrong.'), FAIL('Still wrong.'), FAIL('Still wrong.')], 'failed', [['fail', ['Still wrong.']], ['fail', ['Still wrong.']], ['fail', ['Still wrong.']]]],
  ] as const)('maker + checker: %s', async (_label, answers, status, verdicts) => {
    const o = setup(checkerAnswers(...answers));
    const loop = o.loops.save(fromTemplate('maker-checker'));
    o.loops.run(loop.id);
    for (let i = 0; i < 8; i++) await settle();

    const run = o.loops.getExecution(loop.id)!;
    expect(run.status).toBe(status);
    expect(run.verdicts!.map((v) => [v.verdict, v.reasons])).toEqual(verdicts);
    expect(run.verdicts!.map((v) => v.iteration)).toEqual(verdicts.map((_, i) => i + 1));
    expect(run.iteration).toBe(verdicts.length);
    // Every checker task asked for a verdict; no maker task did.
    for (const r of o.scripted.requests) expect(r.task.resultFormat).toBe(r.task.title.endsWith('Checker') ? 'verdict' : undefined);
    const briefs = makerBriefs(o);
    expect(briefs).toHaveLength(verdicts.length);
    expect(briefs[0]).not.toContain('CHECK FAILED');
    // Each later maker brief carries the reasons of the check just before it.
    for (let i = 1; i < briefs.length; i++) {
      expect(briefs[i]).toContain(`CHECK FAILED IN ITERATION ${i}\n${verdicts[i - 1][1].map((r) => `- ${r}`).join('\n')}`);
      expect(briefs[i]).toContain(`Iteration ${i + 1} of 3.`);
    }
    if (status === 'failed') expect(run.error).toBe('Checker did not pass after 3 iterations: Still wrong.');
    else expect(run.state.verify).toBe('verified');
  });

  it('a loop saved before steps carried the check flag still has its checker decide', async () => {
    const o = setup(checkerAnswers(FAIL('Off by one.'), PASS));
    const steps = copyTemplateSteps(loopTemplate('maker-checker')!).map(({ config: { verdict: _flag, ...config }, ...step }) => ({ ...step, config }));
    expect(steps.some((step) => 'verdict' in step.config)).toBe(false);
    const loop = o.loops.save(fromTemplate('maker-checker', { steps }));
    o.loops.run(loop.id);
    for (let i = 0; i < 6; i++) await settle();
    expect(o.loops.getExecution(loop.id)!.verdicts!.map((v) => v.verdict)).toEqual(['fail', 'pass']);
  });

  it('build → test → fix: a failed test verdict sends the build round again', async () => {
    let tests = 0;
    const o = setup((r) => (r.task.title.endsWith('Run tests') && tests++ === 0 ? FAIL('2 tests fail.') : undefined));
    const loop = o.loops.save(fromTemplate('build-test-fix'));
    o.loops.run(loop.id);
    for (let i = 0; i < 6; i++) await settle();
    expect(o.asked().map(([, title]) => title)).toEqual(['Nightly: Build', 'Nightly: Run tests', 'Nightly: Build', 'Nightly: Run tests']);
    expect(o.scripted.requests[2].task.description).toContain('- 2 tests fail.');
    expect(o.loops.getExecution(loop.id)).toMatchObject({ status: 'completed', iteration: 2 });
  });

  it('a task cut off by the companion going away is handed out again once it answers, in the same iteration', async () => {
    const back = deferred();
    const asks: number[] = [];
    const o = setup(checkerAnswers(lost, PASS), { companionAnswers: () => (asks.push(1), back.promise) });
    const loop = o.loops.save(fromTemplate('maker-checker'));
    o.loops.run(loop.id);
    for (let i = 0; i < 4; i++) await settle();
    // The checker's run was cut off: nothing counted, nothing handed out until the companion answers.
    expect(o.asked().map(([, title]) => title)).toEqual(['Nightly: Maker', 'Nightly: Checker']);
    expect(asks).toHaveLength(1);
    expect(o.loops.getExecution(loop.id)).toMatchObject({ status: 'running', iteration: 1 });
    expect(o.loops.getExecution(loop.id)!.verdicts).toBeUndefined();

    back.resolve();
    for (let i = 0; i < 4; i++) await settle();
    expect(o.asked().map(([, title]) => title)).toEqual(['Nightly: Maker', 'Nightly: Checker', 'Nightly: Checker']);
    const run = o.loops.getExecution(loop.id)!;
    expect(run).toMatchObject({ status: 'completed', iteration: 1 });
    expect(run.verdicts!.map((v) => [v.iteration, v.verdict])).toEqual([[1, 'pass']]);
  });
});

describe('LoopEngine: refusals', () => {
  it('refuses an unknown loop, a loop without a scheduler, and a loop already running', async () => {
    const o = setup();
    expect(() => o.loops.run('gone')).toThrow('Loop is unavailable');
    const loop = o.loops.save(fromTemplate('goal-loop'));
    o.loops.run(loop.id);
    expect(() => o.loops.run(loop.id)).toThrow('Loop is already running');
    const unconnected = new LoopEngine({ bus: o.bus, settings: new Settings(localStorage) });
    expect(() => unconnected.run(loop.id)).toThrow('Loop is unavailable');
  });
});

describe('LoopEngine: parallel lanes', () => {
  it('project delivery: the plan, then four lanes at once on four workers, the review only after all four', async () => {
    const gates = new Map<string, ReturnType<typeof deferred<void>>>();
    const o = setup((r) => {
      if (!r.task.title.endsWith('lane')) return undefined;
      const gate = deferred();
      gates.set(r.workerId, gate);
      return gate.promise;
    });
    const loop = o.loops.save(fromTemplate('project-delivery', { ownerWorkerId: 'jordan' }));
    o.loops.run(loop.id);
    await settle();
    expect(o.asked()).toEqual([
      ['jordan', 'Nightly: Plan work'],
      ['maya', 'Nightly: Research lane'],
      ['lena', 'Nightly: Design lane'],
      ['alex', 'Nightly: Development lane'],
      ['sam', 'Nightly: Communication lane'],
    ]);
    const lane = o.scripted.requests[1].task;
    expect(lane.type).toBe('research');
    expect(lane.description.split('\n').slice(2, 3)).toEqual(['Step: Parallel specialist lanes — Research lane']);
    expect(lane.description.split('\n').slice(-2)).toEqual([
      'Independent lane assignment: Research the project requirements and evidence.',
      'Work only within this lane. Do not wait for other lanes; Jordan will synchronize results.',
    ]);
    expect(o.loops.getExecution(loop.id)!.activeLanes!.map((l) => [l.laneId, l.workerId, l.status])).toEqual([
      ['research', 'maya', 'running'],
      ['design', 'lena', 'running'],
      ['development', 'alex', 'running'],
      ['communication', 'sam', 'running'],
    ]);

    for (const worker of ['maya', 'lena', 'alex']) gates.get(worker)!.resolve();
    await settle();
    let run = o.loops.getExecution(loop.id)!;
    expect(run.state.stepIndex).toBe(1);
    expect(run.state['lane:research']).toEqual({ status: 'completed', result: 'done: Nightly: Research lane', error: undefined });
    expect(o.asked()).toHaveLength(5);

    gates.get('sam')!.resolve();
    await settle();
    run = o.loops.getExecution(loop.id)!;
    expect(run.status).toBe('completed');
    expect(run.activeLanes).toBeUndefined();
    expect(run.state.activeTaskIds).toBeUndefined();
    expect(run.state.review).toBe('verified');
    expect(o.asked().at(-1)).toEqual(['jordan', 'Nightly: Project status report']);
    expect(run.taskIds).toHaveLength(6);
  });

  it.each([
    ['stop on error: the first failed lane in lane order fails the run', true, 'failed', 'Lane research failed'],
    ['no stop on error: a failed lane is recorded and the run goes on, never retried', false, 'completed', undefined],
  ])('%s', async (_label, stopOnError, status, error) => {
    const o = setup((r) => {
      if (r.workerId === 'maya' || r.workerId === 'sam') throw new Error(`${r.workerId} is stuck`);
    });
    const loop = o.loops.save(fromTemplate('project-delivery', { stopOnError }));
    o.loops.run(loop.id);
    for (let i = 0; i < 3; i++) await settle();
    const run = o.loops.getExecution(loop.id)!;
    expect([run.status, run.error, run.iteration]).toEqual([status, error, 1]);
    expect(run.state['lane:research']).toMatchObject({ status: 'failed', error: 'maya is stuck' });
    expect(o.asked().filter(([, title]) => title.endsWith('lane'))).toHaveLength(4);
  });
});

describe('LoopEngine: waiting, pausing and cancelling', () => {
  async function waitingMaintenance() {
    const o = setup();
    const loop = o.loops.save(fromTemplate('scheduled-maintenance', { ownerWorkerId: 'miles' }));
    o.loops.run(loop.id);
    for (let i = 0; i < 3; i++) await settle();
    return { o, loop };
  }

  it('scheduled maintenance stops in "waiting" at its approval step', async () => {
    const { o, loop } = await waitingMaintenance();
    expect(o.loops.getExecution(loop.id)).toMatchObject({ status: 'waiting', currentStepId: 'approve', state: { stepIndex: 2 } });
    expect(o.loops.getAll()[0].status).toBe('waiting');
    expect(o.asked().map(([, title]) => title)).toEqual(['Nightly: Inspect workstation health', 'Nightly: Diagnose detected issues']);
  });

  it.each([
    ['approve: the next step runs and the run completes', (e: LoopEngine, id: string) => e.review(id, true), 'completed', 'completed', 3],
    ['reject: the run fails', (e: LoopEngine, id: string) => e.review(id, false), 'failed', 'failed', 2],
    ['cancel: the run ends, the loop is ready again', (e: LoopEngine, id: string) => e.cancel(id), 'cancelled', 'ready', 2],
  ])('%s', async (_label, answer, runStatus, loopStatus, tasks) => {
    const { o, loop } = await waitingMaintenance();
    answer(o.loops, loop.id);
    await settle();
    const run = o.loops.getExecution(loop.id)!;
    expect([run.status, o.loops.getAll()[0].status, o.asked().length]).toEqual([runStatus, loopStatus, tasks]);
    if (runStatus === 'failed') expect(run.error).toBe('Human approval rejected');
    if (runStatus !== 'completed') expect(run.completedAt).toBeTypeOf('string');
  });

  it('pausing while a task runs: the task finishes and is recorded, nothing new starts until resume', async () => {
    const gate = deferred();
    const o = setup((r) => (r.task.title.endsWith('Build') ? gate.promise : undefined));
    const loop = o.loops.save(fromTemplate('build-test-fix'));
    o.loops.run(loop.id);
    await settle();
    o.loops.pause(loop.id);
    gate.resolve();
    await settle();
    expect(o.loops.getExecution(loop.id)).toMatchObject({ status: 'paused', state: { stepIndex: 1, lastResult: 'done: Nightly: Build' } });
    expect(o.asked()).toHaveLength(1);
    o.loops.resume(loop.id);
    await settle();
    expect(o.asked().map(([, title]) => title)).toEqual(['Nightly: Build', 'Nightly: Run tests']);
    expect(o.loops.getExecution(loop.id)!.status).toBe('completed');
  });

  it('resumed while its task still runs: the step is not handed out again, and the run goes on once it finishes', async () => {
    for (const template of ['build-test-fix', 'project-delivery']) {
      localStorage.clear();
      const gate = deferred();
      // Alex's build, or the four lanes after the plan, are held until the gate opens.
      const o = setup((r) => (/Build|lane/.test(r.task.title) ? gate.promise : undefined));
      const loop = o.loops.save(fromTemplate(template));
      o.loops.run(loop.id);
      await settle();
      const asked = o.asked().length;
      o.loops.pause(loop.id);
      o.loops.resume(loop.id);
      await vi.advanceTimersByTimeAsync(10);
      expect(o.asked().length, template).toBe(asked);
      gate.resolve();
      await settle();
      await settle();
      const titles = o.asked().map(([, title]) => title);
      expect(new Set(titles).size, template).toBe(titles.length);
      expect(o.loops.getExecution(loop.id)!.status, template).toBe('completed');
    }
  });

  it('a cancelled run ignores what its task reports later, success or failure', async () => {
    for (const outcome of ['ok', 'fail']) {
      localStorage.clear();
      const gate = deferred();
      const o = setup(async () => {
        await gate.promise;
        if (outcome === 'fail') throw new Error('late failure');
      });
      const loop = o.loops.save(fromTemplate('goal-loop'));
      o.loops.run(loop.id);
      await settle();
      o.loops.cancel(loop.id);
      const cancelled = o.loops.getExecution(loop.id);
      gate.resolve();
      await settle();
      expect(o.loops.getExecution(loop.id), outcome).toEqual(cancelled);
      expect(o.loops.getAll()[0].status, outcome).toBe('ready');
    }
  });

  it('a run whose time is up fails at its next step, never in the middle of a task', async () => {
    const gate = deferred();
    const o = setup((r) => (r.task.title.endsWith('Build') ? gate.promise : undefined));
    const loop = o.loops.save(fromTemplate('build-test-fix', { maxRuntimeMinutes: 1 }));
    o.loops.run(loop.id);
    await vi.advanceTimersByTimeAsync(2 * 60_000);
    expect(o.loops.getExecution(loop.id)!.status).toBe('running');
    gate.resolve();
    await settle();
    expect(o.loops.getExecution(loop.id)).toMatchObject({ status: 'failed', error: 'Maximum runtime reached' });
    expect(o.asked()).toHaveLength(1);
  });
});
