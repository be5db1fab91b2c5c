import type { CampaignStateReply, MilestonesReply } from '@tellaro/protocol/campaigns';
import type { VersionedAnswer } from './campaign-api';

export interface VersionedSyncOptions<T> {
  /** One GET of the answer, sending the last entity tag back. */
  load(etag: string | null): Promise<VersionedAnswer<T>>;
  /** Called once per new answer; an unchanged answer calls nothing. */
  onChange(answer: T): void;
  notify(message: string, tone: 'info' | 'success'): void;
  /** The toast of a failed request that is not silent. */
  failure: string;
}

/**
 * The last answer of a versioned companion route. At most one request is in
 * flight: a refresh asked for meanwhile is dropped, the next poll brings it.
 */
export class VersionedSync<T extends { version: number }> {
  state: T | undefined;
  busy = false;
  private etag: string | null = null;

  constructor(private readonly options: VersionedSyncOptions<T>) {}

  async refresh(silent: boolean): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      const answer = await this.options.load(this.etag);
      if (!answer.changed) return;
      this.etag = answer.etag;
      // Where the page may not read the entity tag (another origin), the version tells the same.
      if (this.state && this.state.version === answer.state.version) return;
      this.state = answer.state;
      this.options.onChange(answer.state);
    } catch (error) {
      if (!silent) this.options.notify(error instanceof Error && error.message ? error.message : this.options.failure, 'info');
    } finally {
      this.busy = false;
    }
  }
}

export type CampaignSync = VersionedSync<CampaignStateReply>;
export type MilestoneSync = VersionedSync<MilestonesReply>;
