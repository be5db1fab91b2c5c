import { bearer } from '@tellaro/protocol/local-api-secret';
import { isLocalApiPath } from '@tellaro/protocol/paths';
import hosting from '../../hosting.json';

/** Where the companion's local API listens when the view runs inside the shell. */
export const COMPANION_BASE = `http://127.0.0.1:${hosting.companionPort}`;

interface HostedProbe {
  global: Record<string, unknown>;
  hostname: string;
}

/**
 * The shell announces itself by its script bridge object, or serves the view
 * from its own asset host; either marks hosted mode.
 */
export function detectHostedMode(probe: HostedProbe = defaultProbe()): boolean {
  return probe.global[hosting.bridgeObject] != null || probe.hostname === hosting.host;
}

function defaultProbe(): HostedProbe {
  const g = globalThis as unknown as Record<string, unknown>;
  const hostname = typeof location === 'undefined' ? '' : location.hostname;
  return { global: g, hostname };
}

/** Computed once at load, as the shell does not appear or vanish later. */
export const hostedMode: boolean = detectHostedMode();

/** Rewrites bare companion paths to the companion's origin in hosted mode only. */
export function resolveCompanionUrl(path: string, hosted: boolean = hostedMode): string {
  if (hosted && isLocalApiPath(path.split(/[?#]/, 1)[0])) return COMPANION_BASE + path;
  return path;
}

function pageAddress(): string {
  return typeof location === 'undefined' ? COMPANION_BASE : location.href;
}

/**
 * Whether a request goes to the companion's local API: a /local-api path on
 * the companion's origin (hosted mode) or on the page's own origin (browser
 * mode, where the companion serves the page). The secret goes nowhere else.
 */
export function isCompanionRequest(input: RequestInfo | URL, page: string = pageAddress()): boolean {
  let url: URL;
  try {
    url = new URL(input instanceof Request ? input.url : String(input), page);
  } catch {
    return false;
  }
  return isLocalApiPath(url.pathname) && (url.origin === COMPANION_BASE || url.origin === new URL(page).origin);
}

export interface CompanionFetchOptions {
  /** The object whose fetch is replaced (the page's global object). */
  target?: { fetch: typeof fetch };
  hosted?: boolean;
  /** The app's secret, once known; null where the page was given none. */
  secret: Promise<string | null>;
  /** The page's address, against which relative URLs resolve. */
  page?: string;
}

/**
 * Replaces the global fetch so every component may request "/local-api/..."
 * without knowing where the companion lives or what its secret is: in hosted
 * mode string paths are rewritten to the companion (request and URL objects
 * pass through), and every companion request gets the secret's header.
 */
export function installCompanionFetch(options: CompanionFetchOptions): void {
  const { target = globalThis, hosted = hostedMode, secret } = options;
  const original = target.fetch.bind(target);
  target.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
    const resolved = typeof input === 'string' ? resolveCompanionUrl(input, hosted) : input;
    if (!isCompanionRequest(resolved, options.page ?? pageAddress())) return original(resolved, init);
    const token = await secret;
    if (token === null) return original(resolved, init);
    const headers = new Headers(init?.headers ?? (resolved instanceof Request ? resolved.headers : undefined));
    headers.set('authorization', bearer(token));
    return original(resolved, { ...init, headers });
  }) as typeof fetch;
}
