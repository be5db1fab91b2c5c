import type { FastifyError, FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import type { ErrorReply } from '@tellaro/protocol/common';

/** An error whose message is a complete sentence meant for the user, with its HTTP status. */
export class HttpError extends Error {
  constructor(
    readonly statusCode: number,
    message: string,
  ) {
    super(message);
  }
}

function sentence(text: string): string {
  const trimmed = text.trim();
  if (!trimmed) return 'The request failed.';
  const capital = trimmed[0].toUpperCase() + trimmed.slice(1);
  return /[.!?]$/.test(capital) ? capital : `${capital}.`;
}

function describe(error: FastifyError): { status: number; message: string } {
  if (error instanceof HttpError) return { status: error.statusCode, message: error.message };
  if (error.validation) {
    const first = error.validation[0];
    const where = first?.instancePath ? `${first.instancePath.slice(1).replace(/\//g, '.')} ` : '';
    return { status: 400, message: sentence(`The request body is invalid: ${where}${first?.message ?? 'unexpected value'}`) };
  }
  switch (error.code) {
    case 'FST_ERR_CTP_BODY_TOO_LARGE':
      return { status: 413, message: 'The request body is too large.' };
    case 'FST_ERR_CTP_INVALID_MEDIA_TYPE':
      return { status: 415, message: 'The request body must be JSON sent as application/json.' };
    case 'FST_ERR_CTP_EMPTY_JSON_BODY':
      return { status: 400, message: 'The request body is empty but was declared as JSON.' };
    case 'FST_ERR_CTP_INVALID_JSON_BODY':
      return { status: 400, message: 'The request body is not valid JSON.' };
  }
  const status = error.statusCode && error.statusCode >= 400 ? error.statusCode : 500;
  if (status === 400 && error instanceof SyntaxError) return { status, message: 'The request body is not valid JSON.' };
  if (status >= 500) return { status, message: 'The companion failed to handle the request.' };
  return { status, message: sentence(error.message) };
}

export function notHere(method: string, url: string): string {
  return `There is no ${method} ${url.split('?')[0]} here.`;
}

export interface ErrorHandlingOptions {
  /** Answers a request no route matched when it has something better than a 404 (the office page); null otherwise. */
  notFoundFallback?: (request: FastifyRequest, reply: FastifyReply) => FastifyReply | null;
}

/** Every 4xx/5xx answer is {error: "<complete sentence>"}; unknown paths get 404. */
export function installErrorHandling(app: FastifyInstance, options: ErrorHandlingOptions = {}): void {
  app.setErrorHandler((error: FastifyError, request, reply) => {
    const { status, message } = describe(error);
    if (status >= 500) request.log.error({ err: error }, 'request failed');
    else request.log.info({ status, message }, 'request refused');
    if (reply.raw.headersSent) {
      reply.raw.destroy();
      return;
    }
    void reply.code(status).send({ error: message } satisfies ErrorReply);
  });
  app.setNotFoundHandler((request, reply) => {
    if (options.notFoundFallback?.(request, reply)) return;
    void reply.code(404).send({ error: notHere(request.method, request.url) } satisfies ErrorReply);
  });
}
