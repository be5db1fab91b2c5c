import type { WorkerStatus } from '../types';

export interface AttentionCounts {
  working: number;
  /** Workers the user holds up: an approval to answer, a loop waiting at a review step. */
  waiting: number;
}

export interface AttentionSources {
  workers: ReadonlyArray<{ id: string; status: WorkerStatus }>;
  approvalWorkerIds: readonly string[];
  waitingLoopWorkerIds: readonly string[];
}

/** What the tray says of the office: a worker waiting for the user is not counted as working too. */
export function countAttention(sources: AttentionSources): AttentionCounts {
  const waiting = new Set([...sources.approvalWorkerIds, ...sources.waitingLoopWorkerIds]);
  const working = sources.workers.filter((w) => (w.status === 'working' || w.status === 'walking') && !waiting.has(w.id)).length;
  return { working, waiting: waiting.size };
}
