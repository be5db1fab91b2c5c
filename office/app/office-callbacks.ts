import type { EventBus } from '../core/event-bus';
import type { TaskScheduler } from '../core/tasks/task-scheduler';
import type { EnvironmentLists } from '../world/environment';

/** What the callbacks need of the scheduler: its task creation, with the same parameters. */
export type TaskCreator = Pick<TaskScheduler, 'createTask'>;

export interface OfficeCallbackDeps {
  bus: EventBus;
  /** The environment's debug markers and workstation labels. */
  lists: EnvironmentLists;
  workers: { setDebugMode(enabled: boolean): void };
  /** The compact figure tags, which give way to the debug view's name cards. */
  tags?: { setDebugMode(enabled: boolean): void };
  scheduler: TaskCreator;
}

/** The only ways the worker panel changes the world. */
export interface OfficeCallbacks {
  onTask: TaskCreator['createTask'];
  onDebug(enabled: boolean): void;
}

export function createOfficeCallbacks(deps: OfficeCallbackDeps): OfficeCallbacks {
  const { bus, lists, workers, tags, scheduler } = deps;
  return {
    onTask(title, description, taskType, workspacePath, workerId, contextItems, requiredCapability) {
      const task = scheduler.createTask(title, description, taskType, workspacePath, workerId, contextItems, requiredCapability);
      bus.emit('NOTIFY', { message: 'Task assigned to the team', tone: 'info' });
      return task;
    },

    onDebug(enabled) {
      for (const marker of lists.markers) marker.setEnabled(enabled);
      for (const label of lists.labels) label.hidden = !enabled;
      workers.setDebugMode(enabled);
      tags?.setDebugMode(enabled);
    },
  };
}
