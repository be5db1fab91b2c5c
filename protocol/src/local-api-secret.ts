/**
 * The app's secret: every /local-api request carries it. Constants only, no
 * schema code, so the office, the companion and the MCP script share the names.
 */

/** File in the companion's data folder that holds the secret (64 hex characters, mode 0600). */
export const LOCAL_API_TOKEN_FILE = 'local-api-token';

/** Environment variable through which the shell hands the secret to the companion. */
export const LOCAL_API_TOKEN_ENV = 'QUORVANE_LOCAL_API_TOKEN';

/**
 * Query parameter that carries the secret where a header cannot be set: the
 * office event stream (EventSource), and the page address printed for the browser.
 */
export const LOCAL_API_TOKEN_QUERY = 'token';

/** 32 random bytes written as lower-case hex. */
export const LOCAL_API_TOKEN_PATTERN = /^[0-9a-f]{64}$/;

/** The Authorization header value that carries the secret. */
export function bearer(token: string): string {
  return `Bearer ${token}`;
}
