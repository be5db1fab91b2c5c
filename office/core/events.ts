import type { ToolRef } from '@tellaro/protocol/execution-events';
import type { Artifact, TaskRecord, ToastTone, WorkerRecord, WorkerStatus } from './types';

/** The whole vocabulary of the office's bus, with each event's payload. */
export interface BusEvents {
  WORKER_SELECTED: string;
  WORKER_HOVER_CHANGED: { workerId: string; hovered: boolean };
  WORKSTATION_SELECTED: string;
  WORKER_STATUS_CHANGED: { worker: WorkerRecord; status: WorkerStatus };
  WORKER_STARTED_MOVING: string;
  WORKER_REACHED_DESTINATION: string;
  /** A worker joined the roster (made in the office or by a plan). */
  WORKER_ADDED: string;
  /** A worker left the roster (the plan that made it was undone). */
  WORKER_REMOVED: string;
  TASK_CREATED: TaskRecord;
  TASK_ASSIGNED: TaskRecord;
  TASK_STARTED: TaskRecord;
  TASK_COMPLETED: TaskRecord;
  /** `companionLost`: the companion went away during the run, so the task itself did not fail. */
  TASK_FAILED: { task: TaskRecord; error: string; companionLost?: boolean };
  /** A task that never started was taken off its worker's queue. */
  TASK_REMOVED: TaskRecord;
  METRICS_CHANGED: void;
  WORKER_EXECUTION_STARTED: { workerId: string; taskId: string; executionId: string; provider: 'codex' };
  TOOL_EXECUTION_STARTED: { workerId: string; toolId: string; executionId: string; message?: string };
  TOOL_EXECUTION_PROGRESS: {
    workerId: string;
    toolId: string;
    executionId: string;
    message?: string;
    progress?: unknown;
  };
  WORKER_TOOL_STARTED: { workerId: string; taskId: string; executionId: string; tool: ToolRef };
  WORKER_TOOL_COMPLETED: { workerId: string; taskId: string; executionId: string; tool: ToolRef };
  WORKER_APPROVAL_REQUIRED: {
    workerId: string;
    taskId: string;
    executionId: string;
    approvalId: string;
    message?: string;
  };
  /** An outside tool's or terminal session's turn asks the user for an approval the office cannot answer itself. */
  OUTSIDE_APPROVAL_REQUESTED: { workerId: string; subject: string };
  ARTIFACT_CREATED: { workerId: string; taskId: string; artifact: Artifact };
  TOOL_EXECUTION_COMPLETED: { workerId: string; toolId: string; executionId: string; message?: string };
  WORKER_EXECUTION_COMPLETED: { workerId: string; taskId: string; executionId: string };
  TOOL_RESULT: { workerId: string; taskId: string; result: string };
  WORKER_OUTPUT_RECEIVED: { workerId: string; taskId: string; executionId: string; result: string };
  LOOPS_CHANGED: void;
  NOTIFY: { message: string; tone: ToastTone };
}

export type BusEventName = keyof BusEvents;
