import { OfficeEventEnvelope, type OfficeEventAccepted } from '@tellaro/protocol/office-events';
import { ROUTES } from '@tellaro/protocol/paths';
import type { CompanionServer } from '../http/companion-server.js';
import type { OfficeEventHub } from './hub.js';

/** The most one office event may take; outside tools' events are held to the same. */
export const OFFICE_EVENT_BODY_LIMIT = 256 * 1024;

export function officeEventRoutes(app: CompanionServer, hub: OfficeEventHub): void {
  app.get(ROUTES.officeEvents, (request, reply) => {
    hub.admit();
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
    ROUTES.officeEvents,
    // Runtimes may report many events a second; only failures are worth a log line.
    { bodyLimit: OFFICE_EVENT_BODY_LIMIT, schema: { body: OfficeEventEnvelope }, logLevel: 'warn' },
    async (request, reply) => {
      const delivered = hub.publish(request.body);
      return reply.code(202).send({ ok: true, listeners: delivered } satisfies OfficeEventAccepted);
    },
  );
}
