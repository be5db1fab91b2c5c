import { officeEventFamily, officeEventWorkerId } from '@tellaro/protocol/office-event-families';
import { ROUTES } from '@tellaro/protocol/paths';
import { isTaskType } from '@tellaro/protocol/task-types';
import type { EventBus } from '../event-bus';
import type { WorkerController } from '../roster/worker-controller';
import { TASK_ROUTING, TASK_TYPE_CAPABILITY, taskTypeForWorker } from '../roster/task-routing';
import type { WorkerLookup, WorkstationLookup } from '../tasks/ports';
import type { TaskStore } from '../tasks/task-store';
import type { Artifact } from '../types';
import { text, type OfficeEvent } from './office-event';

/** How long a worker shows the end of a mirrored turn before it is idle again. */
export const TURN_END_PAUSE_MS = 2200;

/** The subset of EventSource the client needs; the platform's reconnects on its own. */
export interface EventSourceLike {
  addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
}

export interface OfficeEventStreamOptions {
  workers: WorkerLookup;
  tasks: TaskStore;
  workstations: WorkstationLookup;
  bus: EventBus;
  /** Opens the companion's event stream at this path (the app resolves it and uses the page's EventSource). */
  openStream: (path: string) => EventSourceLike;
}

/**
 * Mirrors work that runtimes connected to the companion do on their own:
 * one task per started turn, the worker walked to the type's desk, its
 * activity kept current, artifacts collected, the result recorded.
 */
export class OfficeEventStreamClient {
  /** Companion session id → the task created for that session's started turn. */
  private readonly sessionTasks = new Map<string, string>();
  private readonly stream: EventSourceLike;
  private readonly workers: WorkerLookup;
  private readonly tasks: TaskStore;
  private readonly workstations: WorkstationLookup;
  private readonly bus: EventBus;

  constructor(options: OfficeEventStreamOptions) {
    this.workers = options.workers;
    this.tasks = options.tasks;
    this.workstations = options.workstations;
    this.bus = options.bus;
    this.stream = options.openStream(ROUTES.officeEvents);
    this.stream.addEventListener('message', (message) => this.receive(message.data));
  }

  private receive(data: unknown): void {
    let event: unknown;
    try {
      event = JSON.parse(String(data));
    } catch {
      return;
    }
    if (typeof event === 'object' && event !== null && !Array.isArray(event)) this.handle(event as OfficeEvent);
  }

  private handle(event: OfficeEvent): void {
    const family = officeEventFamily(typeof event.type === 'string' ? event.type : '');
    if (family === 'ignored') return;
    const workerId = officeEventWorkerId(event);
    const worker = this.workers.getById(workerId);
    if (!worker) return;
    if (family === 'started') {
      this.startTurn(worker, event);
      return;
    }

    const record = worker.record;
    record.currentRuntimeName = text(event.runtime?.name) ?? record.currentRuntimeName ?? 'Codex';
    const tool = text(event.tool);
    if (tool) record.currentToolId = tool;
    const activity = text(event.activity) ?? tool ?? `${record.currentRuntimeName} is working`;
    const detail = text(event.detail);
    worker.logActivity(detail ? `${activity} — ${detail}` : activity);
    record.activity = activity;

    switch (family) {
      case 'artifact':
        this.attachArtifact(event);
        break;
      case 'approval': {
        worker.setStatus('waiting');
        const sessionId = text(event.sessionId);
        const taskId = sessionId ? this.sessionTasks.get(sessionId) : undefined;
        const subject = (taskId ? this.tasks.getById(taskId)?.title : undefined) ?? detail ?? activity;
        this.bus.emit('OUTSIDE_APPROVAL_REQUESTED', { workerId: worker.id, subject });
        break;
      }
      case 'tool':
        worker.setStatus('working');
        break;
      case 'completed':
      case 'failed':
        this.finishTurn(worker, event, family === 'completed');
        break;
      case 'activity':
        break; // the activity line above is all it shows
      default:
        family satisfies never;
    }
  }

  private startTurn(worker: WorkerController, event: OfficeEvent): void {
    const title = String(text(event.task?.title) ?? text(event.title) ?? 'Codex task').slice(0, 120);
    const taskType = text(event.taskType) ?? taskTypeForWorker(worker.id);
    if (!isTaskType(taskType)) return;
    const workstation = this.workstations.getById(TASK_ROUTING[taskType].workstationId);
    const runtimeName = text(event.runtime?.name) ?? 'Codex';
    const workspace = text(event.lane?.workspacePath) ?? text(event.workspacePath);
    const worktree = text(event.lane?.worktreePath) ?? text(event.worktreePath);
    const sessionId = text(event.sessionId);

    const description = text(event.description) ?? `Task submitted through ${runtimeName}`;
    const task = this.tasks.create(title, description, taskType, workspace);
    task.runtimeId = text(event.runtime?.id);
    task.runtimeName = runtimeName;
    task.projectId = text(event.projectId);
    task.projectRoot = text(event.projectRoot) ?? workspace;
    task.outputRoot = text(event.outputRoot);
    task.executionRoot = text(event.executionRoot) ?? worktree ?? workspace;
    task.worktreePath = worktree;
    task.executionSessionId = sessionId;
    task.assignedWorkerId = worker.id;
    task.requiredCapability = TASK_TYPE_CAPABILITY[taskType];
    task.status = 'in_progress';
    task.startedAt = Date.now();
    this.tasks.update(task);
    if (sessionId) this.sessionTasks.set(sessionId, task.id);

    const record = worker.record;
    record.currentTaskId = task.id;
    record.currentWorkstationId = workstation?.id ?? TASK_ROUTING[taskType].workstationId;
    record.currentToolId = text(event.tool) ?? 'Assigned capability';
    record.currentRuntimeName = runtimeName;
    record.currentWorkspacePath = workspace;
    record.currentWorktreePath = task.worktreePath;
    record.activity = `${runtimeName} activated this lane`;
    record.activityLog.splice(0, record.activityLog.length, {
      timestamp: Date.now(),
      message: `${runtimeName} assigned: ${title}`,
    });
    record.lastResult = undefined;
    worker.setTask(title);
    this.bus.emit('WORKER_SELECTED', worker.id);

    if (workstation) {
      worker
        .moveTo(workstation.interactionPoint)
        .then(() => {
          if (record.currentTaskId === task.id) worker.setStatus('working');
        })
        .catch(() => undefined);
    }
  }

  private finishTurn(worker: WorkerController, event: OfficeEvent, completed: boolean): void {
    const sessionId = text(event.sessionId);
    const taskId = sessionId ? this.sessionTasks.get(sessionId) : undefined;
    const task = taskId ? this.tasks.getById(taskId) : undefined;
    const result = text(event.result);
    if (task) {
      task.status = completed ? 'completed' : 'failed';
      task.completedAt = Date.now();
      task.result = result ?? text(event.detail);
      if (!completed) task.error = text(event.detail) ?? result;
      this.tasks.update(task);
      // Heard like the office's own tasks' outcomes (a desktop notification among them).
      if (completed) this.bus.emit('TASK_COMPLETED', task);
      else this.bus.emit('TASK_FAILED', { task, error: task.result ?? 'The task failed' });
    }
    const record = worker.record;
    if (result) record.lastResult = result;
    worker.setStatus(completed ? 'completed' : 'waiting');

    setTimeout(() => {
      if (task && record.currentTaskId !== task.id) return; // the worker has moved on
      record.currentTaskId = undefined;
      record.currentWorkstationId = undefined;
      record.currentToolId = undefined;
      record.currentRuntimeName = undefined;
      record.currentWorkspacePath = undefined;
      record.currentWorktreePath = undefined;
      record.activity = undefined;
      worker.setTask(null);
      worker.setStatus('idle');
    }, TURN_END_PAUSE_MS);
  }

  private attachArtifact(event: OfficeEvent): void {
    const sessionId = text(event.sessionId);
    const taskId = sessionId ? this.sessionTasks.get(sessionId) : undefined;
    const task = taskId ? this.tasks.getById(taskId) : undefined;
    const artifact = event.artifact;
    if (!task || !artifact || !text(artifact.title)) return;
    (task.artifacts ??= []).push({ ...artifact } as Artifact);
    this.tasks.update(task);
  }
}
