import { expect, test } from 'vitest';
import { RateLimitBook } from '../src/codex-usage/rate-limits.ts';
import type { RateLimitSnapshot } from '../src/codex/protocol/v2/index.ts';

const snapshot = (primary: number | null, secondary: number | null): RateLimitSnapshot => ({
  limitId: 'codex',
  limitName: null,
  normalModelSlug: null,
  primary: primary === null ? null : { usedPercent: primary, windowDurationMins: 300, resetsAt: 1000 },
  secondary: secondary === null ? null : { usedPercent: secondary, windowDurationMins: 10080, resetsAt: 2000 },
  credits: null,
  individualLimit: null,
  spendControlReached: null,
  planType: null,
  rateLimitReachedType: null,
});

test('a sparse update keeps the windows it leaves out; nothing is told before a window was seen', () => {
  const book = new RateLimitBook();
  book.update(snapshot(null, null));
  expect(book.reply()).toEqual({ rateLimits: null });
  book.update(snapshot(40, 5));
  book.update(snapshot(41, null));
  expect(book.reply().rateLimits).toEqual({
    primary: { usedPercent: 41, windowMinutes: 300, resetsAt: 1000 },
    secondary: { usedPercent: 5, windowMinutes: 10080, resetsAt: 2000 },
  });
});
