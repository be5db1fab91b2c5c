import type { Static } from 'typebox';
import { Type } from './type.js';

/** Text of at most `max` characters. */
export const boundedText = (max: number) => Type.String({ maxLength: max });

/** Every 4xx/5xx answer of the companion: one complete sentence meant for the user. */
export const ErrorReply = Type.Object({ error: Type.String() });
export type ErrorReply = Static<typeof ErrorReply>;

export const OkReply = Type.Object({ ok: Type.Literal(true) });
export type OkReply = Static<typeof OkReply>;

/** The `:id` of a path such as /local-api/executions/:id/approval. */
export const IdParams = Type.Object({ id: Type.String() });
export type IdParams = Static<typeof IdParams>;
