import type { Static, TSchema } from 'typebox';
import Value from 'typebox/value';

/**
 * The companion's local API as the MCP server uses it (no Origin header: not
 * a browser). Each reply is checked against the protocol's schema for it.
 */
export class CompanionClient {
  readonly baseUrl: string;

  constructor(options: { baseUrl: string }) {
    this.baseUrl = options.baseUrl;
  }

  async post<S extends TSchema>(pathname: string, body: unknown, reply: S): Promise<Static<S>> {
    const init = { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) };
    return this.call(pathname, init, reply);
  }

  async get<S extends TSchema>(pathname: string, reply: S): Promise<Static<S>> {
    return this.call(pathname, { method: 'GET' }, reply);
  }

  private async call<S extends TSchema>(pathname: string, init: RequestInit, reply: S): Promise<Static<S>> {
    let response: Response;
    try {
      response = await fetch(new URL(pathname, this.baseUrl), init);
    } catch (error) {
      throw new Error(`The Tellaro companion at ${this.baseUrl} cannot be reached: ${(error as Error).message}`);
    }
    const text = await response.text();
    let body: unknown = null;
    try {
      body = text ? JSON.parse(text) : null;
    } catch {
      // not JSON; reported below
    }
    if (!response.ok) {
      const error = typeof body === 'object' && body !== null && 'error' in body ? body.error : undefined;
      throw new Error(typeof error === 'string' ? error : `The Tellaro companion answered ${response.status}.`);
    }
    if (!Value.Check(reply, body)) throw new Error(`The Tellaro companion answered ${pathname} in a form this script does not know.`);
    return body;
  }
}
