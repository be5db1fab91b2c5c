import { html, nothing, type TemplateResult } from 'lit-html';
import type { CodexRateLimitsReply, RateLimitWindow } from '@tellaro/protocol/codex-usage';

export type CodexRateLimits = CodexRateLimitsReply['rateLimits'];

/** "5-hour window", "Weekly window", … from the window's length. */
export function windowName(minutes: number | null): string {
  if (minutes === null) return 'Usage window';
  if (minutes === 10_080) return 'Weekly window';
  if (minutes % 1440 === 0) return `${minutes / 1440}-day window`;
  if (minutes % 60 === 0) return `${minutes / 60}-hour window`;
  return `${minutes}-minute window`;
}

/** "42% used · starts over Mon 14:05", in the user's own date format. */
export function windowLine(window: RateLimitWindow): string {
  const used = `${Math.round(window.usedPercent)}% used`;
  if (window.resetsAt === null) return used;
  const at = new Date(window.resetsAt * 1000).toLocaleString(undefined, { weekday: 'short', hour: '2-digit', minute: '2-digit' });
  return `${used} · starts over ${at}`;
}

/** The account's rate-limit windows, on the Overview once Codex reported them. */
export function codexUsageSection(limits: CodexRateLimits): TemplateResult | typeof nothing {
  const windows = limits ? [limits.primary, limits.secondary].filter((w): w is RateLimitWindow => w !== null) : [];
  if (!windows.length) return nothing;
  return html`<section class="hub-section" data-codex-usage>
    <header class="hub-section-head"><h3>Codex usage</h3><span class="hub-tag">Your account</span></header>
    ${windows.map(
      (w) => html`<div class="hub-card" data-rate-window><strong>${windowName(w.windowMinutes)}</strong><small>${windowLine(w)}</small></div>`,
    )}
  </section>`;
}
