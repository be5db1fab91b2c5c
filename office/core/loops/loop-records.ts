import type {
  LoopDefinition,
  LoopExecution,
  LoopExecutionStatus,
  LoopLane,
  LoopStatus,
  LoopStep,
  LoopStepConfig,
  VerdictRecord,
} from './loop-types';

/**
 * Reading stored loops back: the store may hold anything (an older build's
 * shape, a hand edit, a half-written value). A record without what the engine
 * needs to run it is dropped; everything else is kept with safe defaults.
 */

const LOOP_STATUSES: readonly LoopStatus[] = ['ready', 'running', 'paused', 'waiting', 'completed', 'failed'];
const EXECUTION_STATUSES: readonly LoopExecutionStatus[] = ['running', 'paused', 'waiting', 'completed', 'failed', 'cancelled'];

type Loose = Record<string, unknown>;

const isRecord = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const textOr = (value: unknown, fallback: string): string => (isText(value) ? value : fallback);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export function readDefinitions(value: unknown): LoopDefinition[] {
  return list(value).flatMap((item) => {
    const loop = readDefinition(item);
    return loop ? [loop] : [];
  });
}

export function readExecutions(value: unknown): LoopExecution[] {
  return list(value).flatMap((item) => {
    const execution = readExecution(item);
    return execution ? [execution] : [];
  });
}

function readDefinition(item: unknown): LoopDefinition | undefined {
  if (!isRecord(item) || !isText(item.id) || !isText(item.name)) return undefined;
  const now = new Date(0).toISOString();
  const status = LOOP_STATUSES.includes(item.status as LoopStatus) ? (item.status as LoopStatus) : 'ready';
  return {
    ...(item as Partial<LoopDefinition>),
    id: item.id,
    name: item.name,
    ownerWorkerId: textOr(item.ownerWorkerId, 'jordan'),
    trigger: isRecord(item.trigger) && isText(item.trigger.type) ? (item.trigger as unknown as LoopDefinition['trigger']) : { type: 'manual' },
    steps: list(item.steps).flatMap((s) => {
      const step = readStep(s);
      return step ? [step] : [];
    }),
    maxIterations: typeof item.maxIterations === 'number' ? item.maxIterations : 3,
    maxRuntimeMinutes: typeof item.maxRuntimeMinutes === 'number' ? item.maxRuntimeMinutes : 30,
    stopOnError: item.stopOnError !== false,
    status,
    createdAt: textOr(item.createdAt, now),
    updatedAt: textOr(item.updatedAt, now),
  };
}

function readStep(item: unknown): LoopStep | undefined {
  if (!isRecord(item) || !isText(item.id) || !isText(item.type)) return undefined;
  const config: LoopStepConfig = {};
  if (isRecord(item.config)) {
    if (isText(item.config.workerId)) config.workerId = item.config.workerId;
    if (Array.isArray(item.config.lanes)) config.lanes = item.config.lanes.flatMap((l) => readLane(l) ?? []);
    if (item.config.verdict === true) config.verdict = true;
  }
  return { id: item.id, type: item.type, name: textOr(item.name, item.id), config };
}

function readLane(item: unknown): LoopLane | undefined {
  if (!isRecord(item) || !isText(item.id) || !isText(item.workerId)) return undefined;
  const lane: LoopLane = { id: item.id, name: textOr(item.name, item.id), workerId: item.workerId, task: textOr(item.task, '') };
  if (isText(item.workspacePath)) lane.workspacePath = item.workspacePath;
  return lane;
}

function readExecution(item: unknown): LoopExecution | undefined {
  if (!isRecord(item) || !isText(item.id) || !isText(item.loopId)) return undefined;
  if (!EXECUTION_STATUSES.includes(item.status as LoopExecutionStatus)) return undefined;
  const state = isRecord(item.state) ? item.state : {};
  const now = new Date(0).toISOString();
  return {
    ...(item as Partial<LoopExecution>),
    id: item.id,
    loopId: item.loopId,
    status: item.status as LoopExecutionStatus,
    iteration: typeof item.iteration === 'number' ? item.iteration : 1,
    startedAt: textOr(item.startedAt, now),
    updatedAt: textOr(item.updatedAt, now),
    taskIds: list(item.taskIds).filter(isText),
    artifactIds: list(item.artifactIds).filter(isText),
    state: { ...state, stepIndex: typeof state.stepIndex === 'number' ? state.stepIndex : 0 },
    activeLanes: Array.isArray(item.activeLanes) ? (item.activeLanes as LoopExecution['activeLanes']) : undefined,
    verdicts: Array.isArray(item.verdicts) ? item.verdicts.flatMap((v) => readVerdict(v) ?? []) : undefined,
  };
}

function readVerdict(item: unknown): VerdictRecord | undefined {
  if (!isRecord(item) || !isText(item.stepId) || (item.verdict !== 'pass' && item.verdict !== 'fail')) return undefined;
  return {
    iteration: typeof item.iteration === 'number' ? item.iteration : 1,
    stepId: item.stepId,
    verdict: item.verdict,
    reasons: list(item.reasons).filter(isText),
    at: textOr(item.at, new Date(0).toISOString()),
  };
}
