import type { Static } from 'typebox';
import { Type } from './type.js';

/** POST /local-api/tunnel/stop: sent by the shell on quit; always succeeds. */
export const TunnelStopReply = Type.Object({ ok: Type.Literal(true), running: Type.Literal(false) });
export type TunnelStopReply = Static<typeof TunnelStopReply>;

/** Where outside tools post their events; the tunnel routes its public hostname here and nowhere else. */
export const EVENT_RECEIVER_HOST = '127.0.0.1';
export const EVENT_RECEIVER_PORT = 8788;
export const EVENT_RECEIVER_PATH = '/events';

/**
 * The answer of the tunnel's status, configure, pause, resume and test
 * requests. The tunnel token is never part of it.
 */
export const TunnelStatus = Type.Object({
  configured: Type.Boolean(),
  enabled: Type.Boolean(),
  processRunning: Type.Boolean(),
  binaryAvailable: Type.Boolean(),
  hostname: Type.Optional(Type.String()),
  error: Type.Optional(Type.String()),
  localIngressReady: Type.Optional(Type.Boolean()),
});
export type TunnelStatus = Static<typeof TunnelStatus>;

export const TunnelConfigureBody = Type.Object(
  {
    hostname: Type.String({ minLength: 1, maxLength: 300 }),
    token: Type.String({ minLength: 1, maxLength: 8192 }),
  },
  { additionalProperties: false },
);
export type TunnelConfigureBody = Static<typeof TunnelConfigureBody>;

/** A sending tool's credential as the view lists it; its token is shown once, on creation. */
export const ToolCredential = Type.Object({
  id: Type.String(),
  name: Type.String(),
  workerIds: Type.Array(Type.String()),
});
export type ToolCredential = Static<typeof ToolCredential>;

export const ToolCredentialList = Type.Object({ connections: Type.Array(ToolCredential) });
export type ToolCredentialList = Static<typeof ToolCredentialList>;

/** Ids are made by the view from the tool name; the companion decides what it accepts. */
export const CreateToolCredentialBody = Type.Object(
  {
    id: Type.String({ maxLength: 80 }),
    name: Type.String({ maxLength: 120 }),
    workerIds: Type.Array(Type.String({ minLength: 1, maxLength: 80 }), { maxItems: 64 }),
  },
  { additionalProperties: false },
);
export type CreateToolCredentialBody = Static<typeof CreateToolCredentialBody>;

export const CreatedToolCredential = Type.Object({ connection: ToolCredential, token: Type.String() });
export type CreatedToolCredential = Static<typeof CreatedToolCredential>;

export const RevokeToolCredentialBody = Type.Object({ id: Type.String({ maxLength: 80 }) }, { additionalProperties: false });
export type RevokeToolCredentialBody = Static<typeof RevokeToolCredentialBody>;

/** The receiver's answer to an accepted event. */
export const ExternalEventAccepted = Type.Object({ ok: Type.Literal(true) });
export type ExternalEventAccepted = Static<typeof ExternalEventAccepted>;
