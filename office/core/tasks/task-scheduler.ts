import type { ResultFormat } from '@tellaro/protocol/verdict';
import type { EventBus } from '../event-bus';
import type { ToolOperator } from '../execution/tool-operator';
import { TASK_ROUTING, TASK_TYPE_CAPABILITY } from '../roster/task-routing';
import type { WorkerController } from '../roster/worker-controller';
import type { ProjectStore } from '../projects/project-store';
import type { InboxItem, TaskRecord, TaskType, WorkstationRecord } from '../types';
import type { WorkerLookup, WorkstationLookup } from './ports';
import { PAGE_RELOADED, type TaskStore } from './task-store';

/** How long a worker shows its outcome before it is free again. */
export const TASK_PAUSE_MS = 1800;
const NO_MESSAGE = 'Tool execution failed';
/** How a task the user stopped reads wherever its failure is shown. */
export const STOPPED_BY_YOU = 'Stopped by you';
/** Why a queued task the user removed never ran; the task stays in the work history. */
export const REMOVED_FROM_QUEUE = 'Removed from the queue';


export interface TaskSchedulerOptions {
  workers: WorkerLookup;
  tasks: TaskStore;
  workstations: WorkstationLookup;
  toolOperator: Pick<ToolOperator, 'execute'>;
  bus: EventBus;
  /** Records a project for every project-type task, when given. */
  projects?: ProjectStore;
}

/** What the panel may do to a worker's work: stop the running task, drop a queued one. */
export interface TaskControl {
  isStoppable(taskId: string): boolean;
  isQueued(taskId: string): boolean;
  stopTask(taskId: string): boolean;
  removeQueuedTask(taskId: string): boolean;
}

/**
 * Creates tasks, picks their worker, and works off one first-in-first-out
 * queue per worker: walk to the desk, run through the tool operator, report,
 * pause, free the worker. Different workers run concurrently.
 */
export class TaskScheduler implements TaskControl {
  private readonly queues = new Map<string, TaskRecord[]>();
  private readonly busy = new Set<string>();
  /** The running tasks' stop switches, by task id. */
  private readonly running = new Map<string, AbortController>();
  private readonly workers: WorkerLookup;
  private readonly tasks: TaskStore;
  private readonly workstations: WorkstationLookup;
  private readonly toolOperator: Pick<ToolOperator, 'execute'>;
  private readonly bus: EventBus;
  private readonly projects: ProjectStore | undefined;

  constructor(options: TaskSchedulerOptions) {
    this.workers = options.workers;
    this.tasks = options.tasks;
    this.workstations = options.workstations;
    this.toolOperator = options.toolOperator;
    this.bus = options.bus;
    this.projects = options.projects;
  }

  /**
   * `requiredCapability` is what the work needs when the caller knows better
   * than the task type (a lane action); without it the type's capability applies.
   */
  createTask(
    title: string,
    description: string,
    taskType: TaskType,
    workspacePath?: string,
    workerId?: string,
    contextItems?: InboxItem[],
    requiredCapability?: string,
    options: { resultFormat?: ResultFormat } = {},
  ): TaskRecord {
    const task = this.tasks.create(title, description, taskType, workspacePath, contextItems);
    if (options.resultFormat) task.resultFormat = options.resultFormat;
    if (taskType === 'project' && this.projects) {
      const project = this.projects.create(title, description);
      task.projectId = project.id;
      this.projects.addTask(project.id, task.id);
    }
    const route = Object.hasOwn(TASK_ROUTING, taskType) ? TASK_ROUTING[taskType] : undefined;
    const chosen = workerId && this.workers.getById(workerId) ? workerId : route?.workerId;
    task.assignedWorkerId = chosen;
    task.requiredCapability = requiredCapability ?? (route ? TASK_TYPE_CAPABILITY[taskType] : undefined);
    task.status = 'assigned';
    this.tasks.update(task);
    this.bus.emit('TASK_ASSIGNED', task);
    if (chosen) {
      this.queueFor(chosen).push(task);
      void this.processQueue(chosen);
    }
    return task;
  }

  async processQueue(workerId: string): Promise<void> {
    if (this.busy.has(workerId)) return;
    this.busy.add(workerId);
    try {
      const worker = this.workers.getById(workerId);
      if (!worker) return;
      const queue = this.queueFor(workerId);
      while (queue.length > 0) {
        const task = queue.shift()!;
        const workstation = this.workstationFor(workerId, task.type);
        if (!workstation) continue; // nowhere to work: the task stays assigned
        await this.run(worker, task, workstation);
      }
    } finally {
      this.busy.delete(workerId);
    }
  }

  isStoppable(taskId: string): boolean {
    return this.running.has(taskId);
  }

  isQueued(taskId: string): boolean {
    const workerId = this.tasks.getById(taskId)?.assignedWorkerId;
    return workerId !== undefined && this.queueFor(workerId).some((t) => t.id === taskId);
  }

  /**
   * Ends a running task now: its run request is aborted, which ends the run's
   * processes on the companion's side, and the task fails as stopped by the user.
   */
  stopTask(taskId: string): boolean {
    const controller = this.running.get(taskId);
    if (!controller || controller.signal.aborted) return false;
    controller.abort(new Error(STOPPED_BY_YOU));
    return true;
  }

  /** Takes a task that has not started out of its worker's queue; its record stays, failed, in the history. */
  removeQueuedTask(taskId: string): boolean {
    const task = this.tasks.getById(taskId);
    const queue = task?.assignedWorkerId ? this.queueFor(task.assignedWorkerId) : [];
    const at = queue.findIndex((t) => t.id === taskId);
    if (!task || at < 0) return false;
    queue.splice(at, 1);
    task.status = 'failed';
    task.error = REMOVED_FROM_QUEUE;
    this.tasks.update(task);
    this.bus.emit('TASK_FAILED', { task, error: REMOVED_FROM_QUEUE });
    return true;
  }

  /**
   * The page is going away: every running task is stored as failed for that reason now, while
   * the page can still write, and its run is aborted.
   */
  abandonRunning(): void {
    for (const [taskId, controller] of this.running) {
      const task = this.tasks.getById(taskId);
      if (task && task.status === 'in_progress') {
        task.status = 'failed';
        task.error = PAGE_RELOADED;
        this.tasks.update(task);
      }
      controller.abort(new Error(PAGE_RELOADED));
    }
  }

  private async run(worker: WorkerController, task: TaskRecord, workstation: WorkstationRecord): Promise<void> {
    const record = worker.record;
    record.currentTaskId = task.id;
    record.currentWorkstationId = workstation.id;
    worker.setTask(task.title);
    // Work starts while the worker is still on its way.
    worker.moveTo(workstation.interactionPoint).catch(() => undefined);
    task.status = 'in_progress';
    task.startedAt = Date.now();
    this.tasks.update(task);
    worker.setStatus('working');
    this.bus.emit('TASK_STARTED', task);

    const stop = new AbortController();
    this.running.set(task.id, stop);
    try {
      await this.toolOperator.execute(worker, task, { signal: stop.signal });
      task.status = 'completed';
      task.completedAt = Date.now();
      this.tasks.update(task);
      worker.setStatus('completed');
      this.bus.emit('TASK_COMPLETED', task);
      this.bus.emit('NOTIFY', { message: `${record.name} completed “${task.title}”`, tone: 'success' });
    } catch (error) {
      // Whatever the aborted run threw on its way out, the user's stop is the reason.
      const reason = stop.signal.reason;
      const message = stop.signal.aborted ? (reason instanceof Error && reason.message === PAGE_RELOADED ? PAGE_RELOADED : STOPPED_BY_YOU) : failureMessage(error);
      task.status = 'failed';
      task.error = message;
      this.tasks.update(task);
      record.activity = message;
      worker.setStatus('waiting');
      const companionLost = !stop.signal.aborted && isCompanionLost(error);
      this.bus.emit('TASK_FAILED', { task, error: message, ...(companionLost ? { companionLost } : {}) });
      this.bus.emit('NOTIFY', { message: `${record.name}: ${message}`, tone: 'info' });
    } finally {
      this.running.delete(task.id);
    }

    await new Promise((resolve) => setTimeout(resolve, TASK_PAUSE_MS));
    record.currentTaskId = undefined;
    record.currentWorkstationId = undefined;
    record.currentToolId = undefined;
    record.activity = undefined;
    worker.setTask(null);
    worker.setStatus('idle');
  }

  /** The worker's own desk wins; otherwise the task type's usual desk. */
  private workstationFor(workerId: string, type: TaskType): WorkstationRecord | undefined {
    const assigned = this.workstations.getAll().find((w) => w.assignedWorkerId === workerId);
    if (assigned) return assigned;
    const fallback = Object.hasOwn(TASK_ROUTING, type) ? TASK_ROUTING[type].workstationId : undefined;
    return fallback ? this.workstations.getById(fallback) : undefined;
  }

  private queueFor(workerId: string): TaskRecord[] {
    let queue = this.queues.get(workerId);
    if (!queue) this.queues.set(workerId, (queue = []));
    return queue;
  }
}

function isCompanionLost(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { companionLost?: unknown }).companionLost === true;
}

function failureMessage(error: unknown): string {
  if (error instanceof Error) return error.message || NO_MESSAGE;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message || NO_MESSAGE;
  }
  return NO_MESSAGE;
}
