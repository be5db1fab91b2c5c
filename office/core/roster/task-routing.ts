import type { Capability } from '@tellaro/protocol/capabilities';
import type { TaskType } from '../types';

export interface TaskRoute {
  workerId: string;
  workstationId: string;
}

/** Who takes a task of each type, and where, when no worker is named. */
export const TASK_ROUTING: Readonly<Record<TaskType, TaskRoute>> = {
  research: { workerId: 'maya', workstationId: 'research-desk' },
  development: { workerId: 'alex', workstationId: 'developer-desk' },
  content: { workerId: 'sam', workstationId: 'content-desk' },
  design: { workerId: 'lena', workstationId: 'design-desk' },
  project: { workerId: 'jordan', workstationId: 'project-desk' },
};

/** The capability a worker must hold to take a task of each type. */
export const TASK_TYPE_CAPABILITY: Readonly<Record<TaskType, Capability>> = {
  research: 'web.search',
  development: 'repo.modify',
  content: 'content.create',
  design: 'design.create',
  project: 'project.create',
};

const WORKER_TASK_TYPE: Readonly<Record<string, TaskType>> = {
  maya: 'research',
  alex: 'development',
  sam: 'content',
  lena: 'design',
  jordan: 'project',
  miles: 'development',
};

/** The task type of work where only the worker is known; unknown workers do project work. */
export function taskTypeForWorker(workerId: string): TaskType {
  return Object.hasOwn(WORKER_TASK_TYPE, workerId) ? WORKER_TASK_TYPE[workerId] : 'project';
}
