import { bearer } from '@tellaro/protocol/local-api-secret';

/** The header that carries the app's secret, for clients that take a plain header object. */
export function secretHeaders(token: string): Record<string, string> {
  return { authorization: bearer(token) };
}

/** Request options with the app's secret added, as every /local-api request must carry it. */
export function withSecret(token: string, init: RequestInit = {}): RequestInit {
  const headers = new Headers(init.headers);
  headers.set('authorization', bearer(token));
  return { ...init, headers };
}

/** A fetch bound to one companion: `api('/local-api/...', init)` with its secret. */
export type LocalApiFetch = (pathname: string, init?: RequestInit) => Promise<Response>;

export function localApiFetch(origin: string, token: string): LocalApiFetch {
  return (pathname, init) => fetch(`${origin}${pathname}`, withSecret(token, init));
}
