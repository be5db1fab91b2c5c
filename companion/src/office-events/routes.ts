import type { FastifyInstance } from 'fastify';
import type { OfficeEventHub } from './hub.js';

const eventSchema = {
  type: 'object',
  required: ['type'],
  properties: { type: { type: 'string', minLength: 1, maxLength: 200 } },
  additionalProperties: true,
} as const;

export function officeEventRoutes(app: FastifyInstance, hub: OfficeEventHub): void {
  app.get('/local-api/office-events', (request, reply) => {
    reply.hijack();
    const res = reply.raw;
    res.writeHead(200, {
      'content-type': 'text/event-stream; charset=utf-8',
      'cache-control': 'no-cache, no-transform',
      connection: 'keep-alive',
      'x-accel-buffering': 'no',
    });
    res.write('retry: 2000\n: connected\n\n');
    hub.add(res);
    request.log.debug({ listeners: hub.size }, 'office event listener joined');
  });

  app.post(
    '/local-api/office-events',
    // Runtimes may report many events a second; only failures are worth a log line.
    { bodyLimit: 256 * 1024, schema: { body: eventSchema }, logLevel: 'warn' },
    async (request, reply) => {
      const delivered = hub.publish(request.body as any);
      return reply.code(202).send({ ok: true, listeners: delivered });
    },
  );
}
