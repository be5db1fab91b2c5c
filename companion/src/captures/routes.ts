import type { FastifyInstance } from 'fastify';
import type { CaptureKind, CaptureQueue } from './queue.js';

/** A 60 s recording at 8 Mbit/s is ~60 MB of video, ~80 MB as base64 text. */
const RESULT_LIMIT = 120 * 1024 * 1024;
const MAX_WAIT_MS = 10 * 60 * 1000;

const resultSchema = {
  type: 'object',
  required: ['dataUrl'],
  properties: { dataUrl: { type: 'string', minLength: 1 }, metadata: { type: 'object' } },
} as const;

const failSchema = {
  type: 'object',
  properties: { error: { type: 'string', maxLength: 4000 } },
} as const;

const requestSchema = {
  type: 'object',
  required: ['kind'],
  properties: {
    kind: { type: 'string', enum: ['screenshot', 'recording'] },
    options: { type: 'object' },
  },
} as const;

export function captureRoutes(app: FastifyInstance, queue: CaptureQueue): void {
  // The office polls this every 650 ms: logging each poll would grow companion.log without end.
  app.get('/local-api/captures/pending', { logLevel: 'warn' }, async () => ({ requests: queue.pending() }));

  app.post<{ Params: { id: string }; Body: { dataUrl: string; metadata?: Record<string, unknown> } }>(
    '/local-api/captures/:id/result',
    { bodyLimit: RESULT_LIMIT, schema: { body: resultSchema } },
    async (request) => {
      const record = queue.complete(request.params.id, request.body.dataUrl, request.body.metadata);
      return { ok: true, path: record.path };
    },
  );

  app.post<{ Params: { id: string }; Body: { error?: string } | undefined }>(
    '/local-api/captures/:id/fail',
    { bodyLimit: 64 * 1024, schema: { body: failSchema } },
    async (request) => {
      queue.fail(request.params.id, request.body?.error?.trim() || 'Capture failed');
      return { ok: true };
    },
  );

  // Used by the office's MCP server: create a request, then wait for its outcome.
  app.post<{ Body: { kind: CaptureKind; options?: Record<string, unknown> } }>(
    '/local-api/captures',
    { bodyLimit: 16 * 1024, schema: { body: requestSchema } },
    async (request, reply) => {
      const record = queue.request(request.body.kind, request.body.options ?? {});
      return reply.code(201).send(record);
    },
  );

  app.get<{ Params: { id: string }; Querystring: { waitMs?: string } }>('/local-api/captures/:id', async (request, reply) => {
    const wait = Math.min(Math.max(Number(request.query.waitMs) || 0, 0), MAX_WAIT_MS);
    const record = await queue.waitFor(request.params.id, wait);
    if (!record) return reply.code(404).send({ error: `There is no capture request ${request.params.id}.` });
    return record;
  });
}
