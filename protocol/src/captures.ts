import type { Static } from 'typebox';
import { Type } from './type.js';

export const CAPTURE_KINDS = ['screenshot', 'recording'] as const;
export const CaptureKind = Type.Enum([...CAPTURE_KINDS]);
export type CaptureKind = Static<typeof CaptureKind>;

export const CaptureStatus = Type.Enum(['pending', 'completed', 'failed']);
export type CaptureStatus = Static<typeof CaptureStatus>;

const FreeObject = Type.Record(Type.String(), Type.Unknown());

/** What the requester asks for; the office view fills in defaults and clamps the numbers. */
export interface ScreenshotOptions {
  format?: 'png' | 'webp';
}
export interface RecordingOptions {
  /** 1 to 60. */
  durationSeconds?: number;
  /** 12 to 60. */
  fps?: number;
}

/** A capture request and, once the view answered, its outcome. */
export const CaptureRecord = Type.Object({
  id: Type.String(),
  kind: CaptureKind,
  options: FreeObject,
  status: CaptureStatus,
  /** The saved image or video, once completed. */
  path: Type.Union([Type.String(), Type.Null()]),
  error: Type.Union([Type.String(), Type.Null()]),
  metadata: Type.Union([FreeObject, Type.Null()]),
  createdAt: Type.String(),
  finishedAt: Type.Union([Type.String(), Type.Null()]),
});
export type CaptureRecord = Static<typeof CaptureRecord>;

/** POST /local-api/captures: ask the office view for a picture or a video. */
export const CaptureRequestBody = Type.Object({ kind: CaptureKind, options: Type.Optional(FreeObject) });
export type CaptureRequestBody = Static<typeof CaptureRequestBody>;

/** GET /local-api/captures/pending, polled by the office view. */
export const PendingCapture = Type.Object({ id: Type.String(), kind: CaptureKind, options: FreeObject });
export type PendingCapture = Static<typeof PendingCapture>;
export const PendingCapturesReply = Type.Object({ requests: Type.Array(PendingCapture) });
export type PendingCapturesReply = Static<typeof PendingCapturesReply>;

/** POST /local-api/captures/:id/result: a base64 data URL of a PNG or WebP image or a WebM video. */
export const CaptureResultBody = Type.Object({ dataUrl: Type.String({ minLength: 1 }), metadata: Type.Optional(FreeObject) });
export type CaptureResultBody = Static<typeof CaptureResultBody>;
export const CaptureResultReply = Type.Object({ ok: Type.Literal(true), path: Type.Union([Type.String(), Type.Null()]) });
export type CaptureResultReply = Static<typeof CaptureResultReply>;

/** POST /local-api/captures/:id/fail. */
export const CaptureFailBody = Type.Object({ error: Type.Optional(Type.String({ maxLength: 4000 })) });
export type CaptureFailBody = Static<typeof CaptureFailBody>;

/** GET /local-api/captures/:id?waitMs=N: wait up to N ms for the outcome. */
export const CaptureWaitQuery = Type.Object({ waitMs: Type.Optional(Type.String()) });
export type CaptureWaitQuery = Static<typeof CaptureWaitQuery>;
