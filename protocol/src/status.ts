import type { Static } from 'typebox';
import { Type } from './type.js';

/** GET /local-api/health: answered at once while the companion's event loop is free; the shell's watchdog asks. */
export const HealthReply = Type.Object({ ok: Type.Literal(true) });
export type HealthReply = Static<typeof HealthReply>;

/** One thing the user should know since start-up that only the shell could see (an unreadable Codex config). */
export const StartupNotice = Type.Object({ message: Type.String() });
export type StartupNotice = Static<typeof StartupNotice>;

/** GET /local-api/notices: what the office shows once, as info toasts, when it starts. */
export const NoticesReply = Type.Object({ notices: Type.Array(StartupNotice) });
export type NoticesReply = Static<typeof NoticesReply>;

/** GET /local-api/workspace/default: the folder Codex works in when a task names none, offered as a brief's target. */
export const DefaultWorkspaceReply = Type.Object({ workspacePath: Type.String() });
export type DefaultWorkspaceReply = Static<typeof DefaultWorkspaceReply>;
