import { composeNotice, type DesktopNotice, type NoticeEvent } from './desktop-notice';

export interface NoticeTimers {
  setTimeout(callback: () => void, ms: number): unknown;
}

export interface NoticeBatcherOptions {
  /** Events this close after the first of a burst join its notification. */
  windowMs: number;
  deliver(notice: DesktopNotice): void;
  timers?: NoticeTimers;
}

/** Gathers the events of a burst and delivers them as one notice when the burst's window ends. */
export class NoticeBatcher {
  private pending: NoticeEvent[] = [];
  private readonly timers: NoticeTimers;

  constructor(private readonly options: NoticeBatcherOptions) {
    this.timers = options.timers ?? globalThis;
  }

  add(event: NoticeEvent): void {
    this.pending.push(event);
    if (this.pending.length > 1) return;
    this.timers.setTimeout(() => {
      const burst = this.pending;
      this.pending = [];
      if (burst.length > 0) this.options.deliver(composeNotice(burst));
    }, this.options.windowMs);
  }
}
