import { createHash, timingSafeEqual } from 'node:crypto';
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import type { ErrorReply } from '@tellaro/protocol/common';
import { LOCAL_API_TOKEN_QUERY } from '@tellaro/protocol/local-api-secret';
import { isLocalApiPath, ROUTES } from '@tellaro/protocol/paths';

export const MISSING_SECRET =
  "This request needs the Tellaro app's secret: send it as \"Authorization: Bearer <secret>\" (it is in the local-api-token file of the app's data folder).";
export const WRONG_SECRET = "The app's secret sent with this request is not the right one.";

// Digests have one length whatever was sent, so the comparison takes the same time for any guess.
const digest = (text: string) => createHash('sha256').update(text, 'utf8').digest();

function bearerToken(header: string | undefined): string | undefined {
  if (header === undefined) return undefined;
  const match = /^Bearer[ \t]+(\S+)[ \t]*$/i.exec(header);
  // A header of another form is an attempt that fails, even when it holds the bare secret.
  return match ? match[1] : '';
}

function queryToken(request: FastifyRequest): string | undefined {
  const value = (request.query as Record<string, unknown> | undefined)?.[LOCAL_API_TOKEN_QUERY];
  return typeof value === 'string' ? value : undefined;
}

/**
 * The route the router chose, not the raw path: a path the router decodes or
 * normalises onto a route is judged as that route.
 */
function isProtected(request: FastifyRequest): boolean {
  return isLocalApiPath(request.url.split('?')[0]) || isLocalApiPath(request.routeOptions.url ?? '');
}

function refuse(reply: FastifyReply, message: string): FastifyReply {
  return reply
    .code(401)
    .header('www-authenticate', 'Bearer realm="Tellaro"')
    .send({ error: message } satisfies ErrorReply);
}

/**
 * Every /local-api request must carry the app's secret, or it is answered 401
 * before any route runs. Exceptions: preflights (answered by the origin guard,
 * which runs first), the shell's proof question (asked before the shell trusts
 * this server with the secret; its answer reveals nothing of it), and the
 * event stream, which may carry the secret in its query because EventSource
 * cannot set headers.
 */
export function installSecretCheck(app: FastifyInstance, secret: string): void {
  const expected = digest(secret);
  app.addHook('onRequest', async (request, reply) => {
    if (request.method === 'OPTIONS' || !isProtected(request)) return;
    const route = request.routeOptions.url;
    if (request.method === 'GET' && route === ROUTES.companionProof) return;
    const presented =
      bearerToken(request.headers.authorization) ??
      (request.method === 'GET' && route === ROUTES.officeEvents ? queryToken(request) : undefined);
    if (presented === undefined) return refuse(reply, MISSING_SECRET);
    if (!timingSafeEqual(digest(presented), expected)) return refuse(reply, WRONG_SECRET);
  });
}
