import type { ExecutionEvent, ExecutionEventOf } from '@tellaro/protocol/execution-events';
import type { EventBus } from '../event-bus';
import type { BusEvents } from '../events';
import type { WorkerController } from '../roster/worker-controller';
import type { TaskRecord } from '../types';
import { newId } from '../tasks/new-id';
import type { AdapterRegistry } from './adapter-registry';
import type { ExecutionAdapter } from './execution-types';

/** An approval the running work waits for, and the adapter that asked; answer it with `answerApproval`. */
export type PendingApproval = BusEvents['WORKER_APPROVAL_REQUIRED'] & { adapterId: string };

interface RunContext {
  worker: WorkerController;
  task: TaskRecord;
  adapter: ExecutionAdapter;
  executionId: string;
}

/**
 * Checks that a worker may do a task, runs it through the adapter that
 * provides its capability, and turns the adapter's events into worker
 * activity, task results and bus events.
 */
export class ToolOperator {
  private readonly pending = new Map<string, PendingApproval>();

  constructor(
    private readonly adapters: AdapterRegistry,
    private readonly bus: EventBus,
  ) {}

  /** Runs the task; aborting `signal` ends the run with the signal's reason as its error. */
  async execute(worker: WorkerController, task: TaskRecord, options: { signal?: AbortSignal } = {}): Promise<void> {
    const { signal } = options;
    signal?.throwIfAborted();
    const record = worker.record;
    const capability = task.requiredCapability;
    if (!capability || !record.capabilities.includes(capability)) {
      throw new Error(`${record.name} lacks the required capability`);
    }
    const adapter = this.adapters.findFor(capability);
    if (!adapter) throw new Error(`No tool provides ${capability}`);

    const run: RunContext = { worker, task, adapter, executionId: newId() };
    task.executionId = run.executionId;
    record.currentToolId = adapter.name;
    this.bus.emit('WORKER_EXECUTION_STARTED', {
      workerId: record.id,
      taskId: task.id,
      executionId: run.executionId,
      provider: 'codex',
    });
    try {
      const events = adapter.execute({ executionId: run.executionId, workerId: record.id, task, capability, signal });
      for await (const event of untilAborted(events, signal)) this.apply(run, event);
    } finally {
      this.forgetApprovals(run.executionId);
    }
    if (!task.result || task.result.trim() === '') {
      const result =
        `${record.name} completed “${task.title}” using ${adapter.name}.\n\n` +
        'The tool reported successful completion but did not return a text response. ' +
        'Review the produced artifacts or tool activity for the completed work.';
      task.result = result;
      record.lastResult = result;
      this.bus.emit('TOOL_RESULT', { workerId: record.id, taskId: task.id, result });
    }
  }

  /** The newest approval the worker's running task waits for, if any. */
  getPendingApproval(workerId: string): PendingApproval | undefined {
    let latest: PendingApproval | undefined;
    for (const approval of this.pending.values()) if (approval.workerId === workerId) latest = approval;
    return latest;
  }

  getPendingApprovals(): PendingApproval[] {
    return [...this.pending.values()];
  }

  /** Answers a pending approval through the adapter that asked; it stops being pending once sent. */
  async answerApproval(executionId: string, approvalId: string, approved: boolean): Promise<void> {
    const key = approvalKey(executionId, approvalId);
    const approval = this.pending.get(key);
    if (!approval) throw new Error('This approval is no longer pending');
    const adapter = this.adapters.getById(approval.adapterId);
    if (!adapter) throw new Error('This approval is no longer pending');
    await adapter.approve(executionId, approvalId, approved);
    this.pending.delete(key);
  }

  private apply({ worker, task, adapter, executionId }: RunContext, event: ExecutionEvent): void {
    const record = worker.record;
    const workerId = record.id;
    const taskId = task.id;
    worker.logActivity(event.type === 'artifact' ? `Created ${artifactName(event)}` : event.message);

    switch (event.type) {
      case 'started':
        this.bus.emit('TOOL_EXECUTION_STARTED', { workerId, toolId: adapter.id, executionId, message: event.message });
        break;
      case 'progress':
        this.bus.emit('TOOL_EXECUTION_PROGRESS', {
          workerId,
          toolId: adapter.id,
          executionId,
          message: event.message,
          progress: event.progress,
        });
        break;
      case 'tool_started': {
        const { tool } = event;
        record.currentToolId = tool.serverName
          ? `${adapter.name} → ${tool.serverName} → ${tool.name}`
          : `${adapter.name} → ${tool.name}`;
        this.bus.emit('WORKER_TOOL_STARTED', { workerId, taskId, executionId, tool });
        break;
      }
      case 'tool_completed':
        this.bus.emit('WORKER_TOOL_COMPLETED', { workerId, taskId, executionId, tool: event.tool });
        break;
      case 'approval': {
        const { approvalId, message } = event;
        this.pending.set(approvalKey(executionId, approvalId), {
          workerId,
          taskId,
          executionId,
          approvalId,
          message,
          adapterId: adapter.id,
        });
        this.bus.emit('WORKER_APPROVAL_REQUIRED', { workerId, taskId, executionId, approvalId, message });
        break;
      }
      case 'artifact': {
        const { artifact } = event;
        (task.artifactIds ??= []).push(artifact.id);
        this.bus.emit('ARTIFACT_CREATED', { workerId, taskId, artifact });
        break;
      }
      case 'completed':
        if (event.tokens !== undefined) task.tokens = event.tokens;
        this.bus.emit('TOOL_EXECUTION_COMPLETED', { workerId, toolId: adapter.id, executionId, message: event.message });
        this.bus.emit('WORKER_EXECUTION_COMPLETED', { workerId, taskId, executionId });
        break;
      case 'result': {
        const result = event.message;
        task.result = result;
        record.lastResult = result;
        this.bus.emit('TOOL_RESULT', { workerId, taskId, result });
        this.bus.emit('WORKER_OUTPUT_RECEIVED', { workerId, taskId, executionId, result });
        break;
      }
      case 'error':
        // Adapters throw on a failed run; one that streams the failure instead still fails the task.
        throw new Error(event.message);
      default:
        event satisfies never;
    }
  }

  private forgetApprovals(executionId: string): void {
    for (const [key, approval] of this.pending) if (approval.executionId === executionId) this.pending.delete(key);
  }
}

/**
 * The events until the signal aborts, then the signal's reason at once: an
 * adapter that is waiting and does not watch the signal itself cannot hold
 * the worker.
 */
async function* untilAborted<T>(events: AsyncIterable<T>, signal?: AbortSignal): AsyncGenerator<T> {
  if (!signal) return yield* events;
  const iterator = events[Symbol.asyncIterator]();
  let onAbort = () => {};
  const aborted = new Promise<never>((_, reject) => {
    onAbort = () => reject(signal.reason);
    signal.addEventListener('abort', onAbort, { once: true });
  });
  aborted.catch(() => undefined);
  try {
    signal.throwIfAborted();
    for (;;) {
      const next = await Promise.race([iterator.next(), aborted]);
      if (next.done) return;
      yield next.value;
      signal.throwIfAborted();
    }
  } finally {
    signal.removeEventListener('abort', onAbort);
    // Leaves the adapter's stream; a pending read is not awaited.
    void Promise.resolve(iterator.return?.()).catch(() => undefined);
  }
}

function approvalKey(executionId: string, approvalId: string): string {
  return `${executionId}\n${approvalId}`;
}

// An artifact without a name still deserves a readable activity line.
function artifactName({ artifact }: ExecutionEventOf<'artifact'>): string {
  return artifact.name || artifact.path || 'an artifact';
}
