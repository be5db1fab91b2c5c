import type { EventBus } from '../event-bus';
import { SettingsKeys, type Settings } from '../settings';
import type { InboxItem, TaskRecord, TaskType } from '../types';
import { newId } from './new-id';

/** Why a task failed when the page that ran it went away (the scheduler says the same). */
export const PAGE_RELOADED = 'The office page was reloaded while this task ran';

const FINISHED: ReadonlySet<TaskRecord['status']> = new Set(['completed', 'failed']);

/**
 * Every task of the office, in creation order (restored tasks first), persisted
 * in full on each change. Records are shared by reference with every reader.
 */
export class TaskStore {
  private readonly order: TaskRecord[] = [];
  private readonly byId = new Map<string, TaskRecord>();

  private readonly bus: EventBus;
  private readonly settings: Settings;

  constructor(options: { bus: EventBus; settings: Settings }) {
    this.bus = options.bus;
    this.settings = options.settings;
    for (const task of loadTasks(this.settings)) {
      if (this.byId.has(task.id)) continue;
      this.order.push(task);
      this.byId.set(task.id, task);
    }
  }

  create(
    title: string,
    description: string,
    type: TaskType,
    workspacePath?: string,
    contextItems?: InboxItem[],
  ): TaskRecord {
    const task: TaskRecord = {
      id: newId(),
      title,
      description,
      type,
      status: 'pending',
      createdAt: Date.now(),
      artifactIds: [],
    };
    if (typeof workspacePath === 'string' && workspacePath.trim() !== '') task.workspacePath = workspacePath;
    if (contextItems) task.contextItems = contextItems;
    this.order.push(task);
    this.byId.set(task.id, task);
    this.persist();
    this.bus.emit('TASK_CREATED', task);
    this.bus.emit('METRICS_CHANGED');
    return task;
  }

  getById(id: string): TaskRecord | undefined {
    return this.byId.get(id);
  }

  getAll(): TaskRecord[] {
    return [...this.order];
  }

  update(task: TaskRecord): void {
    const previous = this.byId.get(task.id);
    if (previous) this.order[this.order.indexOf(previous)] = task;
    else this.order.push(task);
    this.byId.set(task.id, task);
    this.persist();
    this.bus.emit('METRICS_CHANGED');
  }

  /** Forgets a task; the panel hears of it through TASK_REMOVED. */
  remove(id: string): boolean {
    const task = this.byId.get(id);
    if (!task) return false;
    this.order.splice(this.order.indexOf(task), 1);
    this.byId.delete(id);
    this.persist();
    this.bus.emit('TASK_REMOVED', task);
    this.bus.emit('METRICS_CHANGED');
    return true;
  }

  /**
   * Stores the whole list. When the store is full, the large fields (result,
   * inlined context) of finished tasks are dropped, oldest task first, until
   * the list fits; the newest task keeps everything. What still does not fit
   * is reported once.
   */
  private persist(): void {
    let outcome = this.settings.tryWriteJson(SettingsKeys.tasks, this.order);
    while (outcome === 'full' && this.pruneOldestFinished()) {
      outcome = this.settings.tryWriteJson(SettingsKeys.tasks, this.order);
    }
    if (outcome !== 'written') this.settings.reportWriteFailure(SettingsKeys.tasks, outcome);
  }

  /** Drops the large fields of the oldest finished task that still has any; false when none is left. */
  private pruneOldestFinished(): boolean {
    const newest = this.order.reduce<TaskRecord | undefined>(
      (latest, task) => (!latest || task.createdAt >= latest.createdAt ? task : latest),
      undefined,
    );
    const oldest = this.order
      .filter((t) => t !== newest && FINISHED.has(t.status) && (t.result !== undefined || t.contextItems !== undefined))
      .sort((a, b) => a.createdAt - b.createdAt)[0];
    if (!oldest) return false;
    delete oldest.result;
    delete oldest.contextItems;
    return true;
  }
}

function loadTasks(settings: Settings): TaskRecord[] {
  const stored = settings.readJson<unknown>(SettingsKeys.tasks, []);
  if (!Array.isArray(stored)) return [];
  // A hand-edited or foreign entry without an id cannot be addressed; skip it rather than fail the start.
  const tasks = stored.filter(
    (t): t is TaskRecord => typeof t === 'object' && t !== null && typeof (t as TaskRecord).id === 'string',
  );
  for (const task of tasks) {
    // A task this page ran (not one mirrored from a runtime's turn) cannot still be running after a
    // load: its stream closed with the page that had it, and the companion stopped the run.
    if (task.status === 'in_progress' && task.runtimeName === undefined) {
      task.status = 'failed';
      task.error ??= PAGE_RELOADED;
    }
  }
  return tasks;
}
