/**
 * The companion's local API as the MCP server uses it (no Origin header: not
 * a browser). Callers name the protocol type of each reply; the script stays
 * free of schema code, so Codex gets its tools list sooner.
 */
export class CompanionClient {
  readonly baseUrl: string;

  constructor(options: { baseUrl: string }) {
    this.baseUrl = options.baseUrl;
  }

  async post<Reply>(pathname: string, body: unknown): Promise<Reply> {
    return this.call(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  }

  async get<Reply>(pathname: string): Promise<Reply> {
    return this.call(pathname, { method: 'GET' });
  }

  private async call<Reply>(pathname: string, init: RequestInit): Promise<Reply> {
    let response: Response;
    try {
      response = await fetch(new URL(pathname, this.baseUrl), init);
    } catch (error) {
      throw new Error(unreachable(this.baseUrl, error));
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
    if (typeof body !== 'object' || body === null) throw new Error(`The Tellaro companion answered ${pathname} without a JSON object.`);
    // The route's reply as the protocol defines it; the companion's own compiler checks that it keeps to it.
    return body as Reply;
  }
}

/** A sentence for the Codex user, who may not know the office has a local server at all. */
function unreachable(baseUrl: string, error: unknown): string {
  const cause = (error as { cause?: { code?: string; message?: string } }).cause;
  if (cause?.code === 'ECONNREFUSED') {
    return `Tellaro is not running: nothing answers at ${baseUrl}, so the office cannot be reached. Start Tellaro to see the office.`;
  }
  return `Tellaro's companion at ${baseUrl} cannot be reached (${cause?.message ?? (error as Error).message}).`;
}
