export interface CampaignPollOptions {
  /** Whether the tab is on screen in a visible page now. */
  wanted(): boolean;
  tick(): void;
  intervalMs?: number;
  setTimer?: (cb: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

/**
 * The 2-second refresh of a hub tab (Campaigns, Milestones): a timer that
 * exists only while its tab is on screen and the page is visible. `update()` is called whenever
 * either may have changed (a render, a visibility change).
 */
export class CampaignPoll {
  private handle: unknown = null;
  private readonly setTimer: (cb: () => void, ms: number) => unknown;
  private readonly clearTimer: (handle: unknown) => void;

  constructor(private readonly options: CampaignPollOptions) {
    this.setTimer = options.setTimer ?? ((cb, ms) => setInterval(cb, ms));
    this.clearTimer = options.clearTimer ?? ((h) => clearInterval(h as ReturnType<typeof setInterval>));
  }

  get running(): boolean {
    return this.handle !== null;
  }

  update(): void {
    const wanted = this.options.wanted();
    if (wanted && this.handle === null) {
      this.handle = this.setTimer(() => {
        if (this.options.wanted()) this.options.tick();
        else this.stop();
      }, this.options.intervalMs ?? 2000);
    } else if (!wanted) {
      this.stop();
    }
  }

  stop(): void {
    if (this.handle === null) return;
    this.clearTimer(this.handle);
    this.handle = null;
  }
}
