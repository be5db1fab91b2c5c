import type { FastifyServerOptions } from 'fastify';
import { serializeRequest } from './http/redact-url.js';

/**
 * pino options: JSON lines on standard output (the shell appends them to
 * companion.log). Anything that may carry a secret is censored.
 */
export function loggerOptions(level = process.env.QUORVANE_LOG_LEVEL || 'info'): FastifyServerOptions['logger'] {
  return {
    level,
    // The event stream and the browser-mode page address carry the secret in their query.
    serializers: { req: serializeRequest },
    redact: {
      paths: [
        'req.headers.authorization',
        'req.headers.cookie',
        'req.headers["x-api-key"]',
        '*.token',
        '*.tunnelToken',
        '*.secret',
        '*.password',
        '*.apiKey',
        '*.headers.authorization',
        'env',
      ],
      censor: '[redacted]',
    },
  };
}
