import type { ExecutionTool } from '../events';
import type { Artifact, InboxItem, TaskRecord, TaskType } from '../types';

/** One line of an execution stream; `type` decides which other fields matter. */
export interface ExecutionEvent {
  type: string;
  message?: string;
  progress?: unknown;
  tool?: ExecutionTool;
  approvalId?: string;
  artifact?: Artifact;
  [key: string]: unknown;
}

/** What a tool operator hands an adapter to run one task. */
export interface ExecutionRequest {
  executionId: string;
  workerId: string;
  task: TaskRecord;
  capability: string;
}

/** The body the companion's executions endpoint receives. */
export interface ExecutionRequestBody {
  executionId: string;
  taskId: string;
  workerId: string;
  title: string;
  description: string;
  taskType: TaskType;
  capability: string;
  workspacePath?: string;
  contextItems?: InboxItem[];
}

export interface ExecutionAdapter {
  readonly id: string;
  readonly name: string;
  readonly capabilities: readonly string[];
  /** Streams the run's events in order; throws with a user-facing message when the run fails. */
  execute(request: ExecutionRequest): AsyncIterable<ExecutionEvent>;
  approve(executionId: string, approvalId: string, approved: boolean): Promise<void>;
}
