import type { CodexRateLimitsReply, RateLimitWindow } from '@tellaro/protocol/codex-usage';
import type { RateLimitSnapshot, RateLimitWindow as CodexWindow } from '../codex/protocol/v2/index.js';

const window = (from: CodexWindow | null): RateLimitWindow | null =>
  from ? { usedPercent: from.usedPercent, windowMinutes: from.windowDurationMins, resetsAt: from.resetsAt } : null;

/**
 * The account's rate-limit windows as Codex last reported them. Codex's
 * updates are sparse: a window it leaves out keeps the value seen before.
 */
export class RateLimitBook {
  private primary: RateLimitWindow | null = null;
  private secondary: RateLimitWindow | null = null;

  update(snapshot: RateLimitSnapshot): void {
    this.primary = window(snapshot.primary) ?? this.primary;
    this.secondary = window(snapshot.secondary) ?? this.secondary;
  }

  reply(): CodexRateLimitsReply {
    return { rateLimits: this.primary || this.secondary ? { primary: this.primary, secondary: this.secondary } : null };
  }
}
