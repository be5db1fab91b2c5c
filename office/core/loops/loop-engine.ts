import type { EventBus } from '../event-bus';
import { SettingsKeys, type Settings } from '../settings';
import { newId } from '../tasks/new-id';
import { taskTypeForWorker } from '../roster/task-routing';
import type { TaskRecord } from '../types';
import { readDefinitions, readExecutions } from './loop-records';
import { parseVerdict } from '@tellaro/protocol/verdict';
import { checkInstructions, findingsLines, loopTaskBrief } from './task-brief';
import { TEMPLATE_CHECKS } from './loop-templates';
import {
  DEFAULT_MAX_ITERATIONS,
  DEFAULT_MAX_RUNTIME_MINUTES,
  FINISHED_EXECUTION,
  MAX_LANES,
  REVIEW_STEP_TYPES,
  TASK_STEP_TYPES,
  type LoopDefinition,
  type LoopDefinitionInput,
  type LoopExecution,
  type LoopLane,
  type LoopStep,
  type SubmitTask,
  type VerdictRecord,
} from './loop-types';

/** Loops made by an early launch check; they must not outlive a restart. */
const TEST_LOOP_NAME = 'Test launch loop';
export const NO_VERDICT = 'The checker gave no verdict';

/** A step whose task answers with a verdict: flagged, or a template's check in a loop saved before the flag. */
export function isCheckStep(loop: LoopDefinition, step: LoopStep): boolean {
  if (step.config.lanes?.length) return false;
  if (step.config.verdict === true) return true;
  return loop.templateId !== undefined && (TEMPLATE_CHECKS[loop.templateId] ?? []).includes(step.id);
}

export interface LoopEngineOptions {
  bus: EventBus;
  settings: Settings;
  /**
   * When a run's changes are written: after the operation that made them, by
   * default in the next task. A burst of changes (a step finishing, the next
   * one starting, four lanes going out) is written once, and never holds up
   * the tasks it hands out.
   */
  scheduleWrite?: (write: () => void) => void;
  /**
   * Resolves once the companion answers again. A task that failed because the
   * companion went away is handed out again then, in the same iteration.
   * Without it such a task fails like any other.
   */
  companionAnswers?: () => Promise<void>;
}

const clamp = (value: number | undefined, low: number, high: number, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? Math.min(high, Math.max(low, Math.round(value))) : fallback;

/**
 * Runs loops: stores their definitions and runs, and walks a run through its
 * steps by handing tasks to the scheduler and reacting to their outcome. Every
 * state change announces LOOPS_CHANGED at once and is written with both lists
 * right after the operation that made it; a new definition is written at once.
 */
export class LoopEngine {
  private definitions: LoopDefinition[];
  private executions: LoopExecution[];
  /** Task id → execution id, for the tasks a run is waiting for. Lost on restart by design. */
  private readonly waitingTasks = new Map<string, string>();
  /** Runs this engine started or resumed; a stored run marked running that is not here was cut off by a restart. */
  private readonly liveExecutions = new Set<string>();
  private submitTask: SubmitTask | undefined;
  private readonly bus: EventBus;
  private readonly settings: Settings;
  private readonly scheduleWrite: (write: () => void) => void;
  private readonly companionAnswers: (() => Promise<void>) | undefined;
  private writePending = false;
  /** Stored text of finished runs, which rarely change again: most of a full store is written from here. */
  private readonly finishedText = new WeakMap<LoopExecution, string>();
  /** Finished runs as last written under their own key, and how many: that key is rewritten only when they change. */
  private readonly finishedWritten = new WeakSet<LoopExecution>();
  private finishedWrittenCount = -1;

  constructor(options: LoopEngineOptions) {
    this.bus = options.bus;
    this.settings = options.settings;
    this.scheduleWrite = options.scheduleWrite ?? ((write) => setTimeout(write, 0));
    this.companionAnswers = options.companionAnswers;
    this.definitions = readDefinitions(this.settings.readJson(SettingsKeys.loops, [])).filter(
      (d) => d.name !== TEST_LOOP_NAME,
    );
    const known = new Set(this.definitions.map((d) => d.id));
    this.executions = storedExecutions(this.settings).filter((x) => known.has(x.loopId));
    this.persist();
    this.bus.on('TASK_COMPLETED', (task) => this.finishTask(task, true));
    this.bus.on('TASK_FAILED', ({ task, error, companionLost }) =>
      companionLost && this.companionAnswers ? this.retryAfterCompanion(task, error) : this.finishTask(task, false, error),
    );
  }

  connect(submitTask: SubmitTask): void {
    this.submitTask = submitTask;
  }

  getAll(): LoopDefinition[] {
    return structuredClone(this.definitions);
  }

  getExecutions(): LoopExecution[] {
    return structuredClone(this.executions);
  }

  getExecution(loopId: string): LoopExecution | undefined {
    const newest = this.newest(loopId);
    return newest && structuredClone(newest);
  }

  /**
   * True when the loop's newest run is stored as running but nothing in this
   * session drives it (the office restarted mid-run): only cancel helps then.
   */
  isInterrupted(loopId: string): boolean {
    const newest = this.newest(loopId);
    return newest?.status === 'running' && !this.liveExecutions.has(newest.id);
  }

  save(fields: LoopDefinitionInput): LoopDefinition {
    const now = new Date().toISOString();
    const loop: LoopDefinition = {
      ...structuredClone(fields),
      id: newId(),
      status: 'ready',
      createdAt: now,
      updatedAt: now,
      maxIterations: clamp(fields.maxIterations, 1, 10, DEFAULT_MAX_ITERATIONS),
      maxRuntimeMinutes: clamp(fields.maxRuntimeMinutes, 1, 240, DEFAULT_MAX_RUNTIME_MINUTES),
      stopOnError: fields.stopOnError ?? true,
    };
    this.definitions.push(loop);
    this.changed();
    // A new definition is written before save returns: it must survive whatever comes next.
    this.flush();
    return structuredClone(loop);
  }

  /** Starts a fresh run; throws with the text the panel shows when it cannot. */
  run(loopId: string): LoopExecution {
    const loop = this.definition(loopId);
    if (!loop || !this.submitTask) throw new Error('Loop is unavailable');
    if (this.newest(loopId)?.status === 'running') throw new Error('Loop is already running');
    const now = new Date().toISOString();
    const execution: LoopExecution = {
      id: newId(),
      loopId,
      status: 'running',
      iteration: 1,
      startedAt: now,
      updatedAt: now,
      taskIds: [],
      artifactIds: [],
      state: { stepIndex: 0 },
    };
    this.executions.push(execution);
    this.liveExecutions.add(execution.id);
    loop.status = 'running';
    this.touch(execution, loop);
    this.advanceSoon(execution.id);
    return structuredClone(execution);
  }

  pause(loopId: string): void {
    const { execution, loop } = this.latest(loopId);
    if (!execution || !loop || execution.status !== 'running') return;
    execution.status = loop.status = 'paused';
    this.touch(execution, loop);
  }

  resume(loopId: string): void {
    const { execution, loop } = this.latest(loopId);
    if (!execution || !loop || execution.status !== 'paused') return;
    execution.status = loop.status = 'running';
    this.liveExecutions.add(execution.id);
    this.touch(execution, loop);
    // Resumed before its tasks finished: their outcome moves the run on, and
    // advancing now would hand the same step out a second time.
    if (!this.awaitsTasks(execution.id)) this.advance(execution);
  }

  cancel(loopId: string): void {
    const { execution, loop } = this.latest(loopId);
    if (!execution || FINISHED_EXECUTION.includes(execution.status)) return;
    execution.status = 'cancelled';
    execution.completedAt = new Date().toISOString();
    if (loop) loop.status = 'ready';
    this.touch(execution, loop);
  }

  /** Answers a run held at an approval or wait step. */
  review(loopId: string, approved: boolean): void {
    const { execution, loop } = this.latest(loopId);
    if (!execution || !loop || execution.status !== 'waiting') return;
    if (!approved) return this.fail(execution, loop, 'Human approval rejected');
    execution.status = loop.status = 'running';
    execution.state.stepIndex += 1;
    this.liveExecutions.add(execution.id);
    this.touch(execution, loop);
    this.advance(execution);
  }

  private advance(execution: LoopExecution): void {
    const loop = this.definition(execution.loopId);
    if (execution.status !== 'running' || !loop) return;
    const limitMs = (loop.maxRuntimeMinutes || DEFAULT_MAX_RUNTIME_MINUTES) * 60_000;
    if (Date.now() - Date.parse(execution.startedAt) > limitMs) {
      return this.fail(execution, loop, 'Maximum runtime reached');
    }
    const step = loop.steps[execution.state.stepIndex];
    if (!step) {
      execution.status = loop.status = 'completed';
      execution.completedAt = new Date().toISOString();
      return this.touch(execution, loop);
    }
    execution.currentStepId = step.id;
    execution.currentWorkerId = step.config.workerId ?? loop.ownerWorkerId;
    execution.currentTool = 'Codex';
    this.touch(execution, loop);
    if (TASK_STEP_TYPES.includes(step.type) || isCheckStep(loop, step)) return this.dispatch(execution, loop, step);
    if (REVIEW_STEP_TYPES.includes(step.type)) {
      execution.status = loop.status = 'waiting';
      return this.touch(execution, loop);
    }
    execution.state[step.id] = step.type === 'verify' ? 'verified' : 'complete';
    execution.state.stepIndex += 1;
    this.touch(execution, loop);
    this.advanceSoon(execution.id);
  }

  private dispatch(execution: LoopExecution, loop: LoopDefinition, step: LoopStep): void {
    const lanes = step.config.lanes ?? [];
    if (lanes.length > 0) {
      execution.activeLanes = [];
      execution.state.activeTaskIds = [];
      for (const lane of lanes.slice(0, MAX_LANES)) this.dispatchLane(execution, loop, step, lane);
      return this.touch(execution, loop);
    }
    const workerId = step.config.workerId ?? loop.ownerWorkerId;
    const checking = isCheckStep(loop, step);
    const brief = loopTaskBrief(execution, loop, step.name) + (checking ? checkInstructions() : findingsLines(this.lastFailedCheck(execution)));
    const task = this.submit(
      `${loop.name}: ${step.name}`,
      brief,
      taskTypeForWorker(workerId),
      undefined,
      checking ? { resultFormat: 'verdict' } : undefined,
    );
    execution.taskIds.push(task.id);
    execution.state.activeTaskId = task.id;
    this.waitingTasks.set(task.id, execution.id);
    this.touch(execution, loop);
  }

  private dispatchLane(execution: LoopExecution, loop: LoopDefinition, step: LoopStep, lane: LoopLane): void {
    const description = [
      loopTaskBrief(execution, loop, `${step.name} — ${lane.name}`) + findingsLines(this.lastFailedCheck(execution)),
      '',
      `Independent lane assignment: ${lane.task}`,
      'Work only within this lane. Do not wait for other lanes; Jordan will synchronize results.',
    ].join('\n');
    const task = this.submit(`${loop.name}: ${lane.name}`, description, taskTypeForWorker(lane.workerId), lane.workspacePath);
    execution.taskIds.push(task.id);
    (execution.state.activeTaskIds ??= []).push(task.id);
    this.waitingTasks.set(task.id, execution.id);
    execution.activeLanes!.push({ laneId: lane.id, workerId: lane.workerId, taskId: task.id, status: 'running' });
  }

  private submit(...args: Parameters<SubmitTask>): TaskRecord {
    // run() refuses without a submitter, and connect() never removes one.
    return this.submitTask!(...args);
  }

  private finishTask(task: TaskRecord, ok: boolean, error?: string): void {
    const executionId = this.waitingTasks.get(task.id);
    if (executionId === undefined) return;
    this.waitingTasks.delete(task.id);
    const execution = this.executions.find((x) => x.id === executionId);
    const loop = execution && this.definition(execution.loopId);
    // A cancelled run is over: whatever its tasks still report changes nothing.
    if (!execution || !loop || execution.status === 'cancelled') return;

    const lane = execution.activeLanes?.find((l) => l.taskId === task.id);
    if (lane) {
      lane.status = ok ? 'completed' : 'failed';
      execution.artifactIds.push(...(task.artifactIds ?? []));
      execution.state[`lane:${lane.laneId}`] = { status: lane.status, result: task.result, error };
      if (execution.activeLanes!.some((l) => l.status === 'running')) return this.touch(execution, loop);
      const failed = execution.activeLanes!.find((l) => l.status === 'failed');
      delete execution.activeLanes;
      delete execution.state.activeTaskIds;
      if (failed && loop.stopOnError !== false) return this.fail(execution, loop, `Lane ${failed.laneId} failed`);
      execution.state.stepIndex += 1;
      this.touch(execution, loop);
      return this.advance(execution);
    }

    const step = loop.steps[execution.state.stepIndex];
    if (ok && step && isCheckStep(loop, step)) {
      delete execution.state.activeTaskId;
      execution.artifactIds.push(...(task.artifactIds ?? []));
      return this.judge(execution, loop, step, task);
    }
    if (ok) {
      execution.artifactIds.push(...(task.artifactIds ?? []));
      execution.state.lastResult = task.result;
      execution.state.stepIndex += 1;
    } else if (loop.stopOnError !== false || execution.iteration >= (loop.maxIterations || DEFAULT_MAX_ITERATIONS)) {
      delete execution.state.activeTaskId;
      return this.fail(execution, loop, error || 'Loop task failed');
    } else {
      execution.iteration += 1;
      execution.state.stepIndex = 0;
    }
    delete execution.state.activeTaskId;
    this.touch(execution, loop);
    this.advance(execution);
  }

  /**
   * A check's answer decides: a pass goes on to the next step; a fail (or an
   * answer that holds no verdict) starts the steps again with the reasons in
   * the briefs, until the iteration limit ends the run.
   */
  private judge(execution: LoopExecution, loop: LoopDefinition, step: LoopStep, task: TaskRecord): void {
    const parsed = parseVerdict(task.result);
    const record: VerdictRecord = {
      iteration: execution.iteration,
      stepId: step.id,
      verdict: parsed?.verdict ?? 'fail',
      reasons: parsed ? parsed.reasons : [NO_VERDICT],
      at: new Date().toISOString(),
    };
    (execution.verdicts ??= []).push(record);
    if (record.verdict === 'pass') {
      execution.state[step.id] = 'passed';
      execution.state.stepIndex += 1;
      this.touch(execution, loop);
      return this.advance(execution);
    }
    const limit = loop.maxIterations || DEFAULT_MAX_ITERATIONS;
    if (execution.iteration >= limit) {
      const why = record.reasons[0] ? `: ${record.reasons[0]}` : '';
      return this.fail(execution, loop, `${step.name} did not pass after ${limit} ${limit === 1 ? 'iteration' : 'iterations'}${why}`);
    }
    execution.iteration += 1;
    execution.state.stepIndex = 0;
    this.touch(execution, loop);
    this.advance(execution);
  }

  private lastFailedCheck(execution: LoopExecution): VerdictRecord | undefined {
    const last = execution.verdicts?.at(-1);
    return last?.verdict === 'fail' && last.iteration === execution.iteration - 1 ? last : undefined;
  }

  /**
   * The companion went away during this task: the step is handed out again
   * once it answers, in the same iteration, so a restart costs no iteration.
   */
  private retryAfterCompanion(task: TaskRecord, error: string): void {
    const executionId = this.waitingTasks.get(task.id);
    if (executionId === undefined) return;
    const execution = this.executions.find((x) => x.id === executionId);
    const loop = execution && this.definition(execution.loopId);
    if (!execution || !loop) return this.finishTask(task, false, error);
    void this.companionAnswers!().then(() => {
      // Still waiting for this very task: nothing else moved the run meanwhile.
      if (this.waitingTasks.get(task.id) !== executionId || execution.status === 'cancelled' || execution.status === 'failed') return;
      this.waitingTasks.delete(task.id);
      const step = loop.steps[execution.state.stepIndex];
      const lane = execution.activeLanes?.find((l) => l.taskId === task.id);
      if (lane && step) {
        const definition = step.config.lanes?.find((l) => l.id === lane.laneId);
        execution.activeLanes = execution.activeLanes!.filter((l) => l !== lane);
        execution.state.activeTaskIds = (execution.state.activeTaskIds ?? []).filter((id) => id !== task.id);
        if (definition) this.dispatchLane(execution, loop, step, definition);
        // Lane order decides which failure a run reports: the lane handed out again keeps its place.
        const order = (laneId: string) => step.config.lanes!.findIndex((l) => l.id === laneId);
        execution.activeLanes!.sort((a, b) => order(a.laneId) - order(b.laneId));
        return this.touch(execution, loop);
      }
      delete execution.state.activeTaskId;
      if (execution.status !== 'running') return this.touch(execution, loop);
      this.dispatch(execution, loop, step);
    });
  }

  private fail(execution: LoopExecution, loop: LoopDefinition, text: string): void {
    execution.status = loop.status = 'failed';
    execution.error = text;
    execution.completedAt = new Date().toISOString();
    this.touch(execution, loop);
  }

  /** Right after the current operation, so a chain of quick steps finishes before the next frame. */
  private advanceSoon(executionId: string): void {
    queueMicrotask(() => {
      const execution = this.executions.find((x) => x.id === executionId);
      if (execution) this.advance(execution);
    });
  }

  private touch(execution: LoopExecution, loop: LoopDefinition | undefined): void {
    const now = new Date().toISOString();
    execution.updatedAt = now;
    if (loop) loop.updatedAt = now;
    this.finishedText.delete(execution);
    this.finishedWritten.delete(execution);
    this.changed();
  }

  private changed(): void {
    if (!this.writePending) {
      this.writePending = true;
      this.scheduleWrite(() => this.flush());
    }
    this.bus.emit('LOOPS_CHANGED');
  }

  /** Writes changes not yet stored now (the page calls this when it goes away). */
  flush(): void {
    if (!this.writePending) return;
    this.writePending = false;
    this.persist();
  }

  /**
   * Writes both lists. A full store first gives up the oldest finished runs —
   * never a definition, never a run still going — and tries again; if it is
   * still refused, the user hears of it and memory stays as it is.
   */
  private persist(): void {
    for (;;) {
      const outcome = this.writeBoth();
      if (outcome === 'written') return;
      if (outcome !== 'full' || !this.pruneFinishedExecutions()) {
        this.settings.reportWriteFailure(SettingsKeys.loopExecutions, outcome);
        return;
      }
    }
  }

  /**
   * Definitions, then finished runs (only when they changed), then the runs
   * still going. Finished before live: a run that just finished is then never
   * missing from both keys; loading prefers its finished copy.
   */
  private writeBoth(): 'written' | 'full' | 'failed' {
    const loops = this.settings.tryWriteJson(SettingsKeys.loops, this.definitions);
    if (loops !== 'written') return loops;
    const finished = this.executions.filter(isFinished);
    if (finished.length !== this.finishedWrittenCount || finished.some((x) => !this.finishedWritten.has(x))) {
      const written = this.settings.tryWriteText(SettingsKeys.loopFinishedExecutions, this.listText(finished));
      if (written !== 'written') return written;
      for (const execution of finished) this.finishedWritten.add(execution);
      this.finishedWrittenCount = finished.length;
    }
    return this.settings.tryWriteText(SettingsKeys.loopExecutions, this.listText(this.executions.filter((x) => !isFinished(x))));
  }

  private listText(executions: readonly LoopExecution[]): string {
    return `[${executions.map((x) => this.executionText(x)).join(',')}]`;
  }

  private executionText(execution: LoopExecution): string {
    const cached = this.finishedText.get(execution);
    if (cached !== undefined) return cached;
    const text = JSON.stringify(execution);
    if (FINISHED_EXECUTION.includes(execution.status)) this.finishedText.set(execution, text);
    return text;
  }

  /** Drops the oldest quarter of the finished runs (at least one); false when none is left to drop. */
  private pruneFinishedExecutions(): boolean {
    const finished = this.executions.filter(isFinished);
    if (finished.length === 0) return false;
    const drop = new Set(finished.slice(0, Math.max(1, Math.ceil(finished.length / 4))));
    this.executions = this.executions.filter((x) => !drop.has(x));
    return true;
  }

  private awaitsTasks(executionId: string): boolean {
    for (const waiting of this.waitingTasks.values()) if (waiting === executionId) return true;
    return false;
  }

  private definition(loopId: string): LoopDefinition | undefined {
    return this.definitions.find((d) => d.id === loopId);
  }

  private newest(loopId: string): LoopExecution | undefined {
    for (let i = this.executions.length - 1; i >= 0; i--) {
      if (this.executions[i].loopId === loopId) return this.executions[i];
    }
    return undefined;
  }

  private latest(loopId: string): { execution?: LoopExecution; loop?: LoopDefinition } {
    return { execution: this.newest(loopId), loop: this.definition(loopId) };
  }
}

const isFinished = (execution: LoopExecution) => FINISHED_EXECUTION.includes(execution.status);

/**
 * Runs from both keys, oldest first. A run found in both (the office closed
 * between the two writes of a run that finished) keeps its finished copy.
 * Stores written before the split hold every run under the first key.
 */
function storedExecutions(settings: Settings): LoopExecution[] {
  const byId = new Map<string, LoopExecution>();
  for (const execution of readExecutions(settings.readJson(SettingsKeys.loopExecutions, []))) byId.set(execution.id, execution);
  for (const execution of readExecutions(settings.readJson(SettingsKeys.loopFinishedExecutions, []))) {
    if (isFinished(execution) || !byId.has(execution.id)) byId.set(execution.id, execution);
  }
  const started = (x: LoopExecution) => Date.parse(x.startedAt) || 0;
  return [...byId.values()].sort((a, b) => started(a) - started(b));
}
