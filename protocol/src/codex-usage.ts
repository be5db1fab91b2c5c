import type { Static } from 'typebox';
import { Type } from './type.js';

/** One rate-limit window of the Codex account: how much of it is used, how long it is, when it starts over. */
export const RateLimitWindow = Type.Object({
  usedPercent: Type.Number({ minimum: 0 }),
  /** The window's length; null when Codex did not say. */
  windowMinutes: Type.Union([Type.Integer({ minimum: 0 }), Type.Null()]),
  /** When the window starts over, in seconds since 1970; null when Codex did not say. */
  resetsAt: Type.Union([Type.Integer(), Type.Null()]),
});
export type RateLimitWindow = Static<typeof RateLimitWindow>;

/** The reply of GET /local-api/codex/rate-limits: null until Codex reported a window. */
export const CodexRateLimitsReply = Type.Object({
  rateLimits: Type.Union([
    Type.Object({
      primary: Type.Union([RateLimitWindow, Type.Null()]),
      secondary: Type.Union([RateLimitWindow, Type.Null()]),
    }),
    Type.Null(),
  ]),
});
export type CodexRateLimitsReply = Static<typeof CodexRateLimitsReply>;
