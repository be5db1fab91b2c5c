import type { CodexRateLimitsReply } from '@tellaro/protocol/codex-usage';
import { ROUTES } from '@tellaro/protocol/paths';
import { resolveCompanionUrl } from './routing';

/** Codex tells the windows with each turn; a minute between looks is often enough for an Overview. */
export const CODEX_USAGE_INTERVAL_MS = 60_000;

/**
 * The account's rate-limit windows as the companion last told them, looked
 * up at start, after each finished task and every minute; `onChange` runs
 * when they changed. Failures are silent: the next look tries again.
 */
export class CodexUsagePoll {
  latest: CodexRateLimitsReply['rateLimits'] = null;
  private timer: ReturnType<typeof setInterval> | undefined;
  private readonly http: typeof fetch;
  private readonly onChange: () => void;

  constructor(options: { onChange: () => void; http?: typeof fetch }) {
    this.onChange = options.onChange;
    this.http = options.http ?? ((input, init) => globalThis.fetch(input, init));
  }

  start(intervalMs = CODEX_USAGE_INTERVAL_MS): void {
    if (this.timer !== undefined) return;
    void this.refresh();
    this.timer = setInterval(() => void this.refresh(), intervalMs);
  }

  stop(): void {
    clearInterval(this.timer);
    this.timer = undefined;
  }

  async refresh(): Promise<void> {
    let next: CodexRateLimitsReply['rateLimits'];
    try {
      const response = await this.http(resolveCompanionUrl(ROUTES.codexRateLimits), { cache: 'no-store' });
      if (!response.ok) return;
      next = ((await response.json()) as CodexRateLimitsReply).rateLimits;
    } catch {
      return;
    }
    if (JSON.stringify(next) === JSON.stringify(this.latest)) return;
    this.latest = next;
    this.onChange();
  }
}
