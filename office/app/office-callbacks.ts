import type { EventBus } from '../core/event-bus';
import type { TaskScheduler } from '../core/tasks/task-scheduler';
import type { WorkstationRecord } from '../core/types';
import type { EnvironmentLists } from '../world/environment';

/** What the callbacks need of the scheduler: its task creation, with the same parameters. */
export type TaskCreator = Pick<TaskScheduler, 'createTask'>;

/** How a workstation joins the office: the registry keeps it, the world draws its desk, marker and label. */
export interface WorkstationBuilder {
  registry: { add(record: WorkstationRecord): void };
  build(record: WorkstationRecord): EnvironmentLists;
}

export interface OfficeCallbackDeps {
  bus: EventBus;
  /** The environment's debug markers and workstation labels. */
  lists: EnvironmentLists;
  workers: { setDebugMode(enabled: boolean): void };
  /** The compact figure tags, which give way to the debug view's name cards. */
  tags?: { setDebugMode(enabled: boolean): void };
  scheduler: TaskCreator;
  workstations?: WorkstationBuilder;
}

/** The only ways the worker panel changes the world. */
export interface OfficeCallbacks {
  onTask: TaskCreator['createTask'];
  onDebug(enabled: boolean): void;
  /** Adds a workstation to the running office; throws for an id already taken. */
  onCreateWorkstation(record: WorkstationRecord): void;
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

    onCreateWorkstation(record) {
      const builder = deps.workstations;
      if (!builder) throw new Error('This office cannot add workstations');
      // The record keeps its worker; another desk that worker holds stays theirs, and the scheduler takes the first.
      builder.registry.add(record);
      const built = builder.build(record);
      // The label list runs parallel to the workstation list, which the registry just extended.
      // Marker and label start hidden, as built; the debug switch shows them from its next use.
      lists.markers.push(...built.markers);
      lists.labels.push(...built.labels);
    },
  };
}
