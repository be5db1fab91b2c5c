import { ApprovalBody, ExecutionRequestBody } from '@tellaro/protocol/execution-request';
import type { ExecutionEvent } from '@tellaro/protocol/execution-events';
import { IdParams, type OkReply } from '@tellaro/protocol/common';
import { ROUTES } from '@tellaro/protocol/paths';
import type { CompanionServer } from '../http/companion-server.js';
import type { ExecutionService } from './service.js';

export function executionRoutes(app: CompanionServer, service: ExecutionService): void {
  app.post(
    ROUTES.executions,
    { bodyLimit: 4 * 1024 * 1024, schema: { body: ExecutionRequestBody } },
    async (request, reply) => {
      const res = reply.raw;
      let open = true;
      const emit = (event: ExecutionEvent) => {
        if (open && !res.destroyed) res.write(`${JSON.stringify(event)}\n`);
      };
      const execution = service.prepare(request.body, emit);
      reply.hijack();
      res.writeHead(200, {
        'content-type': 'application/x-ndjson; charset=utf-8',
        'cache-control': 'no-cache, no-transform',
        'x-content-type-options': 'nosniff',
      });
      res.flushHeaders();
      // A client that goes away takes its turn with it.
      res.on('close', () => {
        open = false;
        if (!execution.finished) void execution.abort();
      });
      // The client may already have gone while we validated; then nothing is started.
      if (request.raw.destroyed || res.destroyed) void execution.abort();
      await service.run(execution);
      open = false;
      res.end();
    },
  );

  app.post(
    ROUTES.executionApproval,
    { bodyLimit: 16 * 1024, schema: { params: IdParams, body: ApprovalBody } },
    async (request) => {
      service.answer(request.params.id, request.body.approvalId, request.body.decision === 'approve');
      return { ok: true } satisfies OkReply;
    },
  );
}
