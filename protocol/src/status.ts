import type { Static } from 'typebox';
import { Type } from './type.js';

/** GET /local-api/health: answered at once while the companion's event loop is free; the shell's watchdog asks. */
export const HealthReply = Type.Object({ ok: Type.Literal(true) });
export type HealthReply = Static<typeof HealthReply>;

/**
 * GET /local-api/companion-proof?nonce=<hex>: how the shell tells its own
 * companion from another program on the port before it hands out the app's
 * secret. The answer is the HMAC-SHA256, keyed with the secret, of
 * COMPANION_PROOF_LABEL followed by the nonce, in lower-case hex: only a
 * holder of the secret can give it, and it reveals nothing of the secret.
 * Asked without the secret (that is the point).
 */
export const COMPANION_PROOF_LABEL = 'tellaro-companion-proof:';
export const CompanionProofQuery = Type.Object(
  { nonce: Type.String({ pattern: '^[0-9a-f]{32,128}$' }) },
  { additionalProperties: false },
);
export type CompanionProofQuery = Static<typeof CompanionProofQuery>;
export const CompanionProofReply = Type.Object({ proof: Type.String() });
export type CompanionProofReply = Static<typeof CompanionProofReply>;

/** One thing the user should know since start-up that only the shell could see (an unreadable Codex config). */
export const StartupNotice = Type.Object({ message: Type.String() });
export type StartupNotice = Static<typeof StartupNotice>;

/** GET /local-api/notices: what the office shows once, as info toasts, when it starts. */
export const NoticesReply = Type.Object({ notices: Type.Array(StartupNotice) });
export type NoticesReply = Static<typeof NoticesReply>;

/** GET /local-api/workspace/default: the folder Codex works in when a task names none, offered as a brief's target. */
export const DefaultWorkspaceReply = Type.Object({ workspacePath: Type.String() });
export type DefaultWorkspaceReply = Static<typeof DefaultWorkspaceReply>;
