import { ROUTES } from '@tellaro/protocol/paths';

export const COMPANION_DOWN_TEXT = 'The Tellaro companion is not answering; it is being restarted';

export interface CompanionBannerOptions {
  document: Document;
  /** The page's fetch, which reaches the companion in hosted mode. */
  fetch?: typeof fetch;
  /** How often the companion is asked; the banner shows after `missesBeforeShown` unanswered asks in a row. */
  intervalMs?: number;
  missesBeforeShown?: number;
  /** How long one ask may take before it counts as unanswered. */
  timeoutMs?: number;
}

/**
 * A banner across the top of the page while the companion does not answer
 * (the shell restarts one that went away), so a failing brief is not the
 * first sign. It goes once the companion answers again.
 */
export class CompanionBanner {
  private readonly options: Required<Omit<CompanionBannerOptions, 'fetch'>> & { fetch: typeof fetch };
  private element: HTMLElement | undefined;
  private misses = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private stopped = false;

  constructor(options: CompanionBannerOptions) {
    this.options = {
      intervalMs: 2000,
      missesBeforeShown: 2,
      timeoutMs: 4000,
      fetch: (input, init) => globalThis.fetch(input, init),
      ...options,
    };
  }

  start(): void {
    this.stopped = false;
    void this.check();
  }

  stop(): void {
    this.stopped = true;
    clearTimeout(this.timer);
  }

  get shown(): boolean {
    return Boolean(this.element?.isConnected);
  }

  /** One ask, then the next after the interval. */
  async check(): Promise<void> {
    const answered = await this.answers();
    this.misses = answered ? 0 : this.misses + 1;
    if (answered) this.hide();
    else if (this.misses >= this.options.missesBeforeShown) this.show();
    if (!this.stopped) this.timer = setTimeout(() => void this.check(), this.options.intervalMs);
  }

  private async answers(): Promise<boolean> {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), this.options.timeoutMs);
    try {
      return (await this.options.fetch(ROUTES.health, { cache: 'no-store', signal: abort.signal })).ok;
    } catch {
      return false;
    } finally {
      clearTimeout(timer);
    }
  }

  private show(): void {
    if (this.shown) return;
    const { document } = this.options;
    const banner = (this.element ??= document.createElement('div'));
    banner.className = 'companion-banner';
    banner.setAttribute('role', 'alert');
    banner.dataset.companionBanner = '';
    banner.textContent = COMPANION_DOWN_TEXT;
    document.body.prepend(banner);
  }

  private hide(): void {
    this.element?.remove();
  }
}
