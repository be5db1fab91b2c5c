import type { WorkerController } from '../roster/worker-controller';
import type { WorkstationRecord } from '../types';

/** The parts of the worker registry the work engine uses. */
export interface WorkerLookup {
  getById(workerId: string): WorkerController | undefined;
}

/** The parts of the workstation registry the work engine uses. */
export interface WorkstationLookup {
  getAll(): readonly WorkstationRecord[];
  getById(workstationId: string): WorkstationRecord | undefined;
}

/** The small project store that records a project for every project-type task. */
export interface ProjectRecorder {
  create(title: string, description: string, ownerWorkerId: string): { id: string };
  addTask(projectId: string, taskId: string): void;
}
