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
