import type { ThreadTokenUsage } from '../codex/protocol/v2/index.js';

/**
 * The tokens one turn used. Codex reports the thread's running total after
 * each model call, so a follow-up's figures include the earlier turns: the
 * total before the turn's first call is subtracted.
 */
export class TurnTokens {
  private before: number | null = null;
  private total: number | null = null;

  update(usage: ThreadTokenUsage): void {
    if (this.before === null) this.before = usage.total.totalTokens - usage.last.totalTokens;
    this.total = usage.total.totalTokens;
  }

  /** Null while Codex reported nothing for the turn. */
  get used(): number | null {
    return this.total === null || this.before === null ? null : this.total - this.before;
  }
}
