import type { Static } from 'typebox';
import { Type } from './type.js';

/** POST /local-api/tunnel/stop: sent by the shell on quit; always succeeds. */
export const TunnelStopReply = Type.Object({ ok: Type.Literal(true), running: Type.Literal(false) });
export type TunnelStopReply = Static<typeof TunnelStopReply>;
