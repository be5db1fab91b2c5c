import { LOCAL_API_TOKEN_QUERY } from '@tellaro/protocol/local-api-secret';
import type { EventSourceLike } from '../core/office-events/office-event-stream-client';
import { takeTokenFromAddress, tokenFromBridge, type AddressSources } from './local-api-token';
import { hostedMode, installCompanionFetch, resolveCompanionUrl } from './routing';

/** How the page reaches its companion: the app's secret, and the event stream that carries it. */
export interface CompanionAccess {
  /** The app's secret once known; null where the page was given none. */
  secret: Promise<string | null>;
  /** Opens the companion's event stream at this path, the secret in its query (EventSource cannot set headers). */
  openStream(path: string): EventSourceLike;
}

export interface CompanionAccessOptions {
  hosted?: boolean;
  /** Where the secret comes from; by default the shell's bridge when hosted, else the page's address. */
  secret?: Promise<string | null>;
  /** Creates the platform's event source; the page's EventSource by default. */
  createStream?: (url: string) => EventSourceLike;
}

/** The URL with the secret added as the query parameter the companion accepts on its event stream. */
export function withTokenQuery(url: string, token: string | null): string {
  if (token === null) return url;
  const [path, hash] = url.split('#', 2);
  const joined = `${path}${path.includes('?') ? '&' : '?'}${LOCAL_API_TOKEN_QUERY}=${encodeURIComponent(token)}`;
  return hash === undefined ? joined : `${joined}#${hash}`;
}

/**
 * An event source opened once the secret is known. Listeners added before
 * that are handed to it when it opens.
 */
export function openStreamWithSecret(
  url: string,
  secret: Promise<string | null>,
  createStream: (url: string) => EventSourceLike,
): EventSourceLike {
  const waiting: Array<(event: { data: unknown }) => void> = [];
  let source: EventSourceLike | undefined;
  void secret.then((token) => {
    source = createStream(withTokenQuery(url, token));
    for (const listener of waiting.splice(0)) source.addEventListener('message', listener);
  });
  return {
    addEventListener(type, listener) {
      if (source) source.addEventListener(type, listener);
      else waiting.push(listener);
    },
  };
}

export interface PageSecretSources {
  hosted?: boolean;
  /** The page's address, history and session storage. */
  address?: AddressSources;
  /** The page's global object, where the shell puts its bridge. */
  global?: Record<string, unknown>;
}

/**
 * The secret as this page was given it: from the shell's bridge when hosted,
 * else from the address. The address is read either way, so a ?token= never stays in it.
 */
export function pageSecret(sources: PageSecretSources = {}): Promise<string | null> {
  const fromAddress = takeTokenFromAddress(sources.address);
  if (!(sources.hosted ?? hostedMode)) return Promise.resolve(fromAddress);
  return tokenFromBridge(sources.global).then((fromBridge) => fromBridge ?? fromAddress);
}

/**
 * Load-time set-up of every companion request the page makes: the global
 * fetch routes /local-api paths to the companion with the secret's header,
 * and the returned access opens the event stream with the secret.
 */
export function installCompanionAccess(options: CompanionAccessOptions = {}): CompanionAccess {
  const hosted = options.hosted ?? hostedMode;
  const secret = options.secret ?? pageSecret({ hosted });
  const createStream = options.createStream ?? ((url: string) => new EventSource(url));
  installCompanionFetch({ secret, hosted });
  return {
    secret,
    openStream: (path) => openStreamWithSecret(resolveCompanionUrl(path, hosted), secret, createStream),
  };
}
