import type { ExecutionEvent } from '@tellaro/protocol/execution-events';
import type { TaskRecord } from '../types';

/** What a tool operator hands an adapter to run one task. */
export interface ExecutionRequest {
  executionId: string;
  workerId: string;
  task: TaskRecord;
  capability: string;
}

export interface ExecutionAdapter {
  readonly id: string;
  readonly name: string;
  readonly capabilities: readonly string[];
  /** Streams the run's events in order; throws with a user-facing message when the run fails. */
  execute(request: ExecutionRequest): AsyncIterable<ExecutionEvent>;
  approve(executionId: string, approvalId: string, approved: boolean): Promise<void>;
}
