import type { AddressInfo } from 'node:net';
import Fastify, { type FastifyBaseLogger, type FastifyReply } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import type { ErrorReply } from '@tellaro/protocol/common';
import { officeEventWorkerId } from '@tellaro/protocol/office-event-families';
import { OfficeEventEnvelope } from '@tellaro/protocol/office-events';
import { EVENT_RECEIVER_HOST, EVENT_RECEIVER_PATH, type ExternalEventAccepted } from '@tellaro/protocol/tunnel';
import { exactBodyValidation } from '../http/body-validation.js';
import { installErrorHandling } from '../http/errors.js';
import { lazyValidation } from '../http/lazy-validation.js';
import { installJsonBodyParser } from '../http/json-body.js';
import type { OfficeEventHub } from '../office-events/hub.js';
import { OFFICE_EVENT_BODY_LIMIT } from '../office-events/routes.js';
import type { CredentialStore } from './credential-store.js';
import { RateLimiter, type RateLimit } from './rate-limit.js';
import { SessionOwners } from './session-owners.js';

export const MISSING_CREDENTIAL = 'Send this tool\'s Tellaro credential as "Authorization: Bearer <token>".';
export const UNKNOWN_CREDENTIAL = 'This credential is not valid; it may have been revoked.';
export const SESSION_OF_ANOTHER_TOOL = "This session was started with another tool's credential; a tool may only report on the sessions it started.";

function bearer(header: string | undefined): string | undefined {
  if (header === undefined) return undefined;
  return /^Bearer[ \t]+(\S+)[ \t]*$/i.exec(header)?.[1] ?? '';
}

function refuse(reply: FastifyReply, status: number, message: string): FastifyReply {
  return reply.code(status).send({ error: message } satisfies ErrorReply);
}

export interface EventReceiverOptions {
  hub: OfficeEventHub;
  credentials: CredentialStore;
  sessions: SessionOwners;
  rateLimit: RateLimit;
  log: FastifyBaseLogger;
}

/**
 * The second listener, for outside tools (directly or through the tunnel):
 * it serves POST /events and nothing else, never the local API. Each event
 * needs a tool credential whose workers include the one the event moves; an
 * accepted event reaches the office exactly as one posted by Codex.
 */
export class EventReceiver {
  readonly server;
  private readonly limiter: RateLimiter;
  private listenProblem: string | undefined;
  private listening = false;

  constructor(options: EventReceiverOptions) {
    const { hub, credentials, sessions } = options;
    this.limiter = new RateLimiter(options.rateLimit);
    const server = Fastify({
      loggerInstance: options.log.child({ listener: 'events' }),
      bodyLimit: OFFICE_EVENT_BODY_LIMIT,
      forceCloseConnections: true,
      schemaController: lazyValidation(exactBodyValidation()),
    }).withTypeProvider<TypeBoxTypeProvider>();
    this.server = server;
    installJsonBodyParser(server);
    installErrorHandling(server);
    server.decorateRequest('credential', null);

    // Before the body is read: a stranger's request costs no parsing, and a
    // revoked token fails here on its very next use.
    server.addHook('onRequest', async (request, reply) => {
      if (request.routeOptions.url !== EVENT_RECEIVER_PATH) return;
      const presented = bearer(request.headers.authorization);
      if (presented === undefined) {
        reply.header('www-authenticate', 'Bearer realm="Tellaro events"');
        return refuse(reply, 401, MISSING_CREDENTIAL);
      }
      const credential = credentials.authenticate(presented);
      if (!credential) {
        reply.header('www-authenticate', 'Bearer realm="Tellaro events"');
        return refuse(reply, 401, UNKNOWN_CREDENTIAL);
      }
      const taken = this.limiter.take(credential.id);
      if (!taken.allowed) {
        reply.header('retry-after', String(taken.retryAfterSeconds));
        return refuse(reply, 429, `This tool sends events faster than the office takes them; wait ${taken.retryAfterSeconds} s and send again.`);
      }
      (request as unknown as { credential: typeof credential }).credential = credential;
    });

    server.post(
      EVENT_RECEIVER_PATH,
      { schema: { body: OfficeEventEnvelope }, logLevel: 'warn' },
      async (request, reply) => {
        const credential = (request as unknown as { credential: NonNullable<ReturnType<CredentialStore['authenticate']>> }).credential;
        const event = request.body as Record<string, unknown>;
        const workerId = officeEventWorkerId(event);
        if (!credential.allows(workerId)) {
          return refuse(reply, 403, `This credential may not show work for worker "${workerId}".`);
        }
        const sessionId = event.sessionId;
        if (typeof sessionId === 'string' && sessionId !== '' && !sessions.claim(sessionId, credential.id)) {
          return refuse(reply, 403, SESSION_OF_ANOTHER_TOOL);
        }
        hub.publish(request.body);
        return reply.code(202).send({ ok: true } satisfies ExternalEventAccepted);
      },
    );
  }

  /** Starts listening; a port that is taken leaves the companion serving and is reported by the tunnel status. */
  async listen(port: number): Promise<void> {
    try {
      await this.server.listen({ host: EVENT_RECEIVER_HOST, port });
      this.listening = true;
      this.listenProblem = undefined;
    } catch (error) {
      this.listenProblem = `The event receiver could not listen on ${EVENT_RECEIVER_HOST}:${port}: ${(error as Error).message}`;
      this.server.log.error({ port }, this.listenProblem);
    }
  }

  /** The bound port, or undefined while it does not listen. */
  port(): number | undefined {
    if (!this.listening) return undefined;
    return (this.server.server.address() as AddressInfo | null)?.port;
  }

  problem(): string | undefined {
    return this.listenProblem;
  }

  forget(credentialId: string): void {
    this.limiter.forget(credentialId);
  }

  async close(): Promise<void> {
    this.listening = false;
    await this.server.close();
  }
}
