import type { Static } from 'typebox';
import { Type } from './type.js';

/** One rate-limit window of the account, as Codex reports it. */
export const RateLimitWindowView = Type.Object({
  /** "5 h", "7 days": the window's length, when Codex says it. */
  label: Type.String(),
  usedPercent: Type.Number(),
  /** Seconds since the epoch. */
  resetsAt: Type.Optional(Type.Number()),
});
export type RateLimitWindowView = Static<typeof RateLimitWindowView>;

/** GET /local-api/codex/account: Codex's state at a glance; no token or key is ever part of it. */
export const CodexAccountReply = Type.Object({
  /** The installed CLI's version, for example "0.172.0". */
  version: Type.Optional(Type.String()),
  /** Whether the configured model provider needs a sign-in at all (a provider with its own key does not). */
  requiresSignIn: Type.Boolean(),
  signedIn: Type.Boolean(),
  account: Type.Optional(
    Type.Object({
      kind: Type.Enum(['apiKey', 'chatgpt', 'other']),
      email: Type.Optional(Type.String()),
      plan: Type.Optional(Type.String()),
    }),
  ),
  rateLimits: Type.Optional(Type.Array(RateLimitWindowView)),
  /** Why Codex's state could not be read, in a sentence. */
  error: Type.Optional(Type.String()),
});
export type CodexAccountReply = Static<typeof CodexAccountReply>;

export const LOGIN_METHODS = ['browser', 'deviceCode', 'apiKey'] as const;

/** POST /local-api/codex/login: starts the sign-in the CLI offers. */
export const CodexLoginBody = Type.Union([
  Type.Object({ method: Type.Literal('browser') }),
  Type.Object({ method: Type.Literal('deviceCode') }),
  Type.Object({ method: Type.Literal('apiKey'), apiKey: Type.String({ minLength: 1, maxLength: 500 }) }),
]);
export type CodexLoginBody = Static<typeof CodexLoginBody>;

export const CodexLoginReply = Type.Object({
  /** "signed-in" at once (an API key), else "pending" until the sign-in completes. */
  status: Type.Enum(['signed-in', 'pending']),
  loginId: Type.Optional(Type.String()),
  /** The browser flow's page, opened with the desktop's opener as well. */
  authUrl: Type.Optional(Type.String()),
  /** The device-code flow: where to go and the code to enter there. */
  verificationUrl: Type.Optional(Type.String()),
  userCode: Type.Optional(Type.String()),
});
export type CodexLoginReply = Static<typeof CodexLoginReply>;

/** GET /local-api/codex/login/:id: how a started sign-in went. */
export const CodexLoginStatusReply = Type.Object({
  status: Type.Enum(['pending', 'succeeded', 'failed', 'cancelled']),
  error: Type.Optional(Type.String()),
});
export type CodexLoginStatusReply = Static<typeof CodexLoginStatusReply>;

export const CodexLoginIdParams = Type.Object({ id: Type.String({ minLength: 1, maxLength: 200 }) });
export type CodexLoginIdParams = Static<typeof CodexLoginIdParams>;

/** The sentence a brief gets while Codex needs a sign-in it does not have. */
export const NOT_SIGNED_IN = 'Codex is not signed in. Sign in to Codex on the Overview, then brief again.';
