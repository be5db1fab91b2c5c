import type { ResultFormat } from '@tellaro/protocol/verdict';
import type { TaskRecord, TaskType } from '../types';

/** Step types that hand work to a worker as a task. */
export const TASK_STEP_TYPES: readonly string[] = ['worker.task', 'codex.task', 'tool.execute', 'mcp.execute', 'delegate'];
/** Step types that hold the run until someone reviews it. */
export const REVIEW_STEP_TYPES: readonly string[] = ['human_approval', 'wait'];

export const DEFAULT_MAX_ITERATIONS = 3;
export const DEFAULT_MAX_RUNTIME_MINUTES = 30;
/** Lanes past this many in one step are not dispatched. */
export const MAX_LANES = 5;

export interface LoopLane {
  id: string;
  name: string;
  workerId: string;
  task: string;
  workspacePath?: string;
}

export interface LoopStepConfig {
  workerId?: string;
  lanes?: LoopLane[];
  /** A check: its task answers with a verdict, and a failed verdict sends the run round again. */
  verdict?: boolean;
}

export interface LoopStep {
  id: string;
  type: string;
  name: string;
  config: LoopStepConfig;
}

export type LoopTriggerType = 'manual' | 'schedule' | 'event';

export interface LoopTrigger {
  type: LoopTriggerType;
  schedule?: string;
  event?: string;
}

export interface LoopKit {
  automation: { mode: string; value?: string };
  worktree: { enabled: boolean; strategy: 'isolated-per-lane' | 'shared' };
  skill: { names: string[]; instructions?: string };
  connectors: { names: string[] };
  subagents: { enabled: boolean; maker: string; checker: string };
  memory: { enabled: boolean; key?: string };
}

export type LoopStatus = 'ready' | 'running' | 'paused' | 'waiting' | 'completed' | 'failed';
export type LoopExecutionStatus = 'running' | 'paused' | 'waiting' | 'completed' | 'failed' | 'cancelled';

export interface LoopDefinition {
  id: string;
  name: string;
  description?: string;
  templateId?: string;
  ownerWorkerId: string;
  trigger: LoopTrigger;
  steps: LoopStep[];
  stopCondition?: { description?: string };
  stateStore?: { type: 'local'; key?: string };
  kit?: LoopKit;
  maxIterations: number;
  maxRuntimeMinutes: number;
  stopOnError: boolean;
  requireApproval?: boolean;
  status: LoopStatus;
  createdAt: string;
  updatedAt: string;
}

/** What the builder hands to `save`: the engine fills in identity, status, times and limits. */
export type LoopDefinitionInput = Omit<
  LoopDefinition,
  'id' | 'status' | 'createdAt' | 'updatedAt' | 'maxIterations' | 'maxRuntimeMinutes' | 'stopOnError'
> &
  Partial<Pick<LoopDefinition, 'maxIterations' | 'maxRuntimeMinutes' | 'stopOnError'>>;

export type LaneStatus = 'running' | 'completed' | 'failed';

export interface ActiveLane {
  laneId: string;
  workerId: string;
  taskId: string;
  status: LaneStatus;
}

export interface LaneOutcome {
  status: LaneStatus;
  result?: string;
  error?: string;
}

/** Open map: stepIndex and the engine's members below, plus one entry per finished step or lane. */
export interface LoopExecutionState {
  stepIndex: number;
  lastResult?: string;
  activeTaskId?: string;
  activeTaskIds?: string[];
  [member: string]: unknown;
}

export interface LoopExecution {
  id: string;
  loopId: string;
  status: LoopExecutionStatus;
  iteration: number;
  startedAt: string;
  updatedAt: string;
  completedAt?: string;
  taskIds: string[];
  artifactIds: string[];
  state: LoopExecutionState;
  currentStepId?: string;
  currentWorkerId?: string;
  currentTool?: string;
  activeLanes?: ActiveLane[];
  /** Every check's verdict in this run, oldest first. */
  verdicts?: VerdictRecord[];
  error?: string;
}

export interface VerdictRecord {
  iteration: number;
  stepId: string;
  verdict: 'pass' | 'fail';
  reasons: string[];
  at: string;
}

/** Creates a task the way the scheduler does, without choosing a worker. */
export type SubmitTask = (
  title: string,
  description: string,
  taskType: TaskType,
  workspacePath?: string,
  options?: { resultFormat?: ResultFormat },
) => TaskRecord;

export const FINISHED_EXECUTION: readonly LoopExecutionStatus[] = ['completed', 'failed', 'cancelled'];
