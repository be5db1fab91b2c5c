import type { WorkerOperationsReply } from '@tellaro/protocol/campaigns';

export interface WorkerCampaignWorkOptions {
  /** The worker's campaign work from the companion; absent when the page has no campaign companion. */
  load?: (workerId: string) => Promise<WorkerOperationsReply>;
  /** An answer arrived for this worker. */
  loaded(workerId: string): void;
}

/**
 * A worker's campaign work history, read from the companion when the Work
 * view opens rather than carried by every campaign state poll. Holds the
 * answer for the worker last asked for; an answer for another worker (the
 * user moved on) is dropped.
 */
export class WorkerCampaignWork {
  private wanted: string | undefined;
  private inFlight: string | undefined;
  private answer: WorkerOperationsReply | undefined;

  constructor(private readonly options: WorkerCampaignWorkOptions) {}

  /** What was read for this worker, if anything yet. */
  for(workerId: string): WorkerOperationsReply | undefined {
    return this.answer?.workerId === workerId ? this.answer : undefined;
  }

  /** Whether this worker's work was asked for already (answered or on its way). */
  covers(workerId: string): boolean {
    return this.wanted === workerId;
  }

  /** Reads the worker's campaign work again; a read already on its way for the same worker is not repeated. */
  open(workerId: string): void {
    const load = this.options.load;
    if (!load) return;
    this.wanted = workerId;
    if (this.inFlight === workerId) return;
    this.inFlight = workerId;
    void load(workerId).then(
      (answer) => {
        if (this.inFlight === workerId) this.inFlight = undefined;
        if (this.wanted !== workerId || answer.workerId !== workerId) return;
        this.answer = answer;
        this.options.loaded(workerId);
      },
      () => {
        // The history then shows what the campaign state holds; the next opening of the view asks again.
        if (this.inFlight === workerId) this.inFlight = undefined;
      },
    );
  }
}
