import {
  CaptureFailBody,
  CaptureRequestBody,
  CaptureResultBody,
  CaptureWaitQuery,
  type CaptureRecord,
  type CaptureResultReply,
  type PendingCapturesReply,
} from '@tellaro/protocol/captures';
import { IdParams, type OkReply } from '@tellaro/protocol/common';
import { ROUTES } from '@tellaro/protocol/paths';
import type { CompanionServer } from '../http/companion-server.js';
import { HttpError } from '../http/errors.js';
import type { CaptureQueue } from './queue.js';

/** A 60 s recording at 8 Mbit/s is ~60 MB of video, ~80 MB as base64 text. */
const RESULT_LIMIT = 120 * 1024 * 1024;
const MAX_WAIT_MS = 10 * 60 * 1000;

export function captureRoutes(app: CompanionServer, queue: CaptureQueue): void {
  // The office polls this every 650 ms: logging each poll would grow companion.log without end.
  app.get(ROUTES.capturesPending, { logLevel: 'warn' }, async () => ({ requests: queue.pending() }) satisfies PendingCapturesReply);

  app.post(
    ROUTES.captureResult,
    { bodyLimit: RESULT_LIMIT, schema: { params: IdParams, body: CaptureResultBody } },
    async (request) => {
      const record = queue.complete(request.params.id, request.body.dataUrl, request.body.metadata);
      return { ok: true, path: record.path } satisfies CaptureResultReply;
    },
  );

  app.post(
    ROUTES.captureFail,
    { bodyLimit: 64 * 1024, schema: { params: IdParams, body: CaptureFailBody } },
    async (request) => {
      queue.fail(request.params.id, request.body?.error?.trim() || 'Capture failed');
      return { ok: true } satisfies OkReply;
    },
  );

  // Used by the office's MCP server: create a request, then wait for its outcome.
  app.post(
    ROUTES.captures,
    { bodyLimit: 16 * 1024, schema: { body: CaptureRequestBody } },
    async (request, reply) => {
      const record = queue.request(request.body.kind, request.body.options ?? {});
      return reply.code(201).send(record satisfies CaptureRecord);
    },
  );

  app.get(
    ROUTES.capture,
    { schema: { params: IdParams, querystring: CaptureWaitQuery } },
    async (request): Promise<CaptureRecord> => {
      const wait = Math.min(Math.max(Number(request.query.waitMs) || 0, 0), MAX_WAIT_MS);
      const record = await queue.waitFor(request.params.id, wait);
      if (!record) throw new HttpError(404, `There is no capture request ${request.params.id}.`);
      return record;
    },
  );
}
