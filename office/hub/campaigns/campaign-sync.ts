import type { CampaignStateReply } from '@tellaro/protocol/campaigns';
import type { CampaignApi } from './campaign-api';

export interface CampaignSyncOptions {
  api: CampaignApi;
  /** Called once per new state; an unchanged answer calls nothing. */
  onChange(state: CampaignStateReply): void;
  notify(message: string, tone: 'info' | 'success'): void;
}

/**
 * The last campaign state from the companion. At most one request is in
 * flight: a refresh asked for meanwhile is dropped, the next poll brings it.
 */
export class CampaignSync {
  state: CampaignStateReply | undefined;
  busy = false;
  private etag: string | null = null;

  constructor(private readonly options: CampaignSyncOptions) {}

  async refresh(silent: boolean): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      const answer = await this.options.api.state(this.etag);
      if (!answer.changed) return;
      this.etag = answer.etag;
      // Where the page may not read the entity tag (another origin), the version tells the same.
      if (this.state && this.state.version === answer.state.version) return;
      this.state = answer.state;
      this.options.onChange(answer.state);
    } catch (error) {
      if (!silent) this.options.notify(error instanceof Error && error.message ? error.message : 'Unable to load campaigns', 'info');
    } finally {
      this.busy = false;
    }
  }
}
