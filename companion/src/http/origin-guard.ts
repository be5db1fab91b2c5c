import type { FastifyInstance, FastifyReply } from 'fastify';
import hosting from '../../../hosting.json' with { type: 'json' };

/** The shell's page origin: documents served from the custom scheme handler. */
export const SHELL_ORIGIN = `${hosting.scheme}://${hosting.host}`;

const ALLOWED_METHODS = 'GET, POST, OPTIONS';
// if-none-match and a readable etag let the shell's page (another origin) poll for "unchanged" answers.
const ALLOWED_HEADERS = 'content-type, authorization, if-none-match';
const EXPOSED_HEADERS = 'etag';

/**
 * Our own names, with our port or with none: the shell's raw quit request
 * sends a bare "Host: 127.0.0.1", and a browser always names the port it
 * reaches, so a bare name cannot come from a page on another origin.
 */
export function allowedHosts(port: number): string[] {
  return [`127.0.0.1:${port}`, `localhost:${port}`, '127.0.0.1', 'localhost'];
}

export function allowedOrigins(port: number): string[] {
  return [SHELL_ORIGIN, `http://127.0.0.1:${port}`, `http://localhost:${port}`];
}

function refuse(reply: FastifyReply, message: string): FastifyReply {
  return reply.code(403).send({ error: message });
}

/**
 * Refuses foreign Host headers (DNS rebinding) and foreign Origins (a web page
 * in the user's browser) before any route runs, and answers CORS for the two
 * origins that may call us. Requests without an Origin (the shell, Codex's MCP
 * script, command-line tools) are served.
 */
export function installOriginGuard(app: FastifyInstance, ownPort: () => number): void {
  app.addHook('onRequest', async (request, reply) => {
    const port = ownPort();
    const host = (request.headers.host ?? '').toLowerCase();
    if (!allowedHosts(port).includes(host)) {
      return refuse(reply, `Requests for host "${request.headers.host ?? ''}" are not served.`);
    }
    const origin = request.headers.origin;
    if (origin !== undefined) {
      if (!allowedOrigins(port).includes(origin)) {
        return refuse(reply, `Requests from origin "${origin}" are not allowed.`);
      }
      // Set on the raw response so streamed (hijacked) answers carry them too.
      reply.raw.setHeader('access-control-allow-origin', origin);
      reply.raw.setHeader('vary', 'Origin');
      reply.raw.setHeader('access-control-expose-headers', EXPOSED_HEADERS);
    }
    if (request.method === 'OPTIONS') {
      reply.raw.setHeader('access-control-allow-methods', ALLOWED_METHODS);
      reply.raw.setHeader('access-control-allow-headers', ALLOWED_HEADERS);
      reply.raw.setHeader('access-control-max-age', '600');
      return reply.code(204).send();
    }
  });
}
