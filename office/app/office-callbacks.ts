import type { Scene } from '@babylonjs/core/scene';
import { buildDesk, type EnvironmentLists } from '../world/environment';
import type { EventBus } from '../core/event-bus';
import type { InboxItem, TaskRecord, TaskType, WorkstationRecord } from '../core/types';

export interface TaskCreator {
  createTask(
    title: string,
    description: string,
    taskType: TaskType,
    workspacePath?: string,
    workerId?: string,
    contextItems?: InboxItem[],
  ): TaskRecord;
}

export interface OfficeCallbackDeps {
  scene: Scene;
  overlay: HTMLElement;
  bus: EventBus;
  /** The environment's markers and labels; desks added later join these same lists. */
  lists: EnvironmentLists;
  workstations: { add(record: WorkstationRecord): void };
  workers: { setDebugMode(enabled: boolean): void };
  scheduler: TaskCreator;
}

/** The only ways the worker panel and the loop engine change the world. */
export interface OfficeCallbacks {
  onTask: TaskCreator['createTask'];
  onCreateWorkstation(workstation: WorkstationRecord): void;
  onDebug(enabled: boolean): void;
  submitTask(title: string, description: string, taskType: TaskType, workspacePath?: string): TaskRecord;
}

export function createOfficeCallbacks(deps: OfficeCallbackDeps): OfficeCallbacks {
  const { scene, overlay, bus, lists, workstations, workers, scheduler } = deps;
  return {
    onTask(title, description, taskType, workspacePath, workerId, contextItems) {
      const task = scheduler.createTask(title, description, taskType, workspacePath, workerId, contextItems);
      bus.emit('NOTIFY', { message: 'Task assigned to the team', tone: 'info' });
      return task;
    },

    onCreateWorkstation(workstation) {
      // A duplicate id throws here, before anything is built.
      workstations.add(workstation);
      const built = buildDesk(scene, workstation, overlay, (w) => bus.emit('WORKSTATION_SELECTED', w.id));
      lists.markers.push(...built.markers);
      lists.labels.push(...built.labels);
    },

    onDebug(enabled) {
      for (const marker of lists.markers) marker.setEnabled(enabled);
      for (const label of lists.labels) label.hidden = !enabled;
      workers.setDebugMode(enabled);
    },

    submitTask(title, description, taskType, workspacePath) {
      return scheduler.createTask(title, description, taskType, workspacePath);
    },
  };
}
