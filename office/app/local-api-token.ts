import { LOCAL_API_TOKEN_PATTERN, LOCAL_API_TOKEN_QUERY } from '@tellaro/protocol/local-api-secret';
import hosting from '../../hosting.json';

/** Where the page keeps the secret it was opened with, so that a reload still has it. */
export const SESSION_TOKEN_KEY = 'quorvane.local-api-token';

export interface AddressSources {
  location: { href: string };
  history: { state: unknown; replaceState(data: unknown, unused: string, url?: string): void };
  /** The page's session storage; absent where the page may not use it. */
  session?: { getItem(key: string): string | null; setItem(key: string, value: string): void };
}

function pageSession(): AddressSources['session'] {
  try {
    return globalThis.sessionStorage ?? undefined;
  } catch {
    // Reading the property itself throws where storage is disabled.
    return undefined;
  }
}

/**
 * Browser mode: the address the shell prints carries the secret as ?token=.
 * Read once, kept in session storage, and taken out of the visible address at
 * once, so it stays out of history, bookmarks and anything that logs the URL.
 */
export function takeTokenFromAddress(
  sources: AddressSources = { location, history, session: pageSession() },
): string | null {
  const url = new URL(sources.location.href);
  const fromAddress = url.searchParams.get(LOCAL_API_TOKEN_QUERY);
  if (fromAddress !== null) {
    url.searchParams.delete(LOCAL_API_TOKEN_QUERY);
    sources.history.replaceState(sources.history.state, '', `${url.pathname}${url.search}${url.hash}`);
    if (LOCAL_API_TOKEN_PATTERN.test(fromAddress)) {
      try {
        sources.session?.setItem(SESSION_TOKEN_KEY, fromAddress);
      } catch {
        // A full or refused store: the secret still serves this page load.
      }
      return fromAddress;
    }
  }
  const kept = sources.session?.getItem(SESSION_TOKEN_KEY) ?? null;
  return kept !== null && LOCAL_API_TOKEN_PATTERN.test(kept) ? kept : null;
}

interface ShellBridge {
  invoke(command: string, ...args: unknown[]): Promise<unknown>;
}

/** Inside the shell: the secret as its script bridge answers it; null when it cannot. */
export async function tokenFromBridge(
  global: Record<string, unknown> = globalThis as unknown as Record<string, unknown>,
): Promise<string | null> {
  const bridge = global[hosting.bridgeObject] as ShellBridge | undefined;
  if (!bridge) return null;
  try {
    const token = await bridge.invoke('local_api_token');
    return typeof token === 'string' && LOCAL_API_TOKEN_PATTERN.test(token) ? token : null;
  } catch {
    return null;
  }
}
