import { LOCAL_API_TOKEN_QUERY } from '@tellaro/protocol/local-api-secret';

/** Enough rounds for any key a client double- or triple-encoded; each round only shortens the text. */
const DECODE_ROUNDS = 4;

/**
 * A query key as a parser would read it: `+` as a space and `%XX` as its
 * byte, repeatedly, so `%74oken` and `%2574oken` are seen as what they spell.
 * Malformed escapes stay as they are, as the query parser leaves them.
 */
function decodedKey(raw: string): string {
  let key = raw;
  for (let round = 0; round < DECODE_ROUNDS; round++) {
    const next = key.replace(/\+/g, ' ').replace(/%([0-9a-f]{2})/gi, (_match, hex: string) => String.fromCharCode(parseInt(hex, 16)));
    if (next === key) break;
    key = next;
  }
  return key.toLowerCase();
}

/**
 * The URL with the value of its secret query parameter censored, as it may be
 * logged. The key is compared after decoding, whatever its spelling, since the
 * query parser decodes it too and takes the secret from any of them.
 */
export function redactUrl(url: string): string {
  const start = url.indexOf('?');
  if (start < 0) return url;
  const pairs = url.slice(start + 1).split('&').map(redactPair);
  return `${url.slice(0, start + 1)}${pairs.join('&')}`;
}

/**
 * One `&`-separated pair. Some parsers also split at `;`, so a secret key after
 * one counts too; everything from the secret's `=` up to the next `&` goes,
 * which may censor more than the value, never less.
 */
function redactPair(pair: string): string {
  const segments = pair.split(';');
  for (const [index, segment] of segments.entries()) {
    const equals = segment.indexOf('=');
    if (equals < 0) continue;
    const key = segment.slice(0, equals);
    if (decodedKey(key) === LOCAL_API_TOKEN_QUERY) return [...segments.slice(0, index), `${key}=[redacted]`].join(';');
  }
  return pair;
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
