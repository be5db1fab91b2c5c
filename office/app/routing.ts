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

/**
 * Replaces the global fetch so every component may request "/local-api/..."
 * without knowing where the companion lives. Request and URL objects pass through.
 */
export function installCompanionFetch(
  target: { fetch: typeof fetch } = globalThis,
  hosted: boolean = hostedMode,
): void {
  if (!hosted) return;
  const original = target.fetch.bind(target);
  target.fetch = ((input: RequestInfo | URL, init?: RequestInit) =>
    original(typeof input === 'string' ? resolveCompanionUrl(input, true) : input, init)) as typeof fetch;
}
