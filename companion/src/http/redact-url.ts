import { LOCAL_API_TOKEN_QUERY } from '@tellaro/protocol/local-api-secret';

const TOKEN_IN_QUERY = new RegExp(`([?&]${LOCAL_API_TOKEN_QUERY}=)[^&#]*`, 'gi');

/** The URL with the value of its secret query parameter censored, as it may be logged. */
export function redactUrl(url: string): string {
  return url.replace(TOKEN_IN_QUERY, '$1[redacted]');
}

interface LoggedRequest {
  method: string;
  url: string;
  host?: string;
  ip?: string;
  socket?: { remotePort?: number };
}

/** Fastify's request serializer, with the URL's secret censored. */
export function serializeRequest(request: LoggedRequest) {
  return {
    method: request.method,
    url: redactUrl(request.url),
    host: request.host,
    remoteAddress: request.ip,
    remotePort: request.socket?.remotePort,
  };
}
