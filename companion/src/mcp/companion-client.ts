/** The companion's local API as the MCP server uses it (no Origin header: not a browser). */
export class CompanionClient {
  constructor(readonly baseUrl: string) {}

  async post(pathname: string, body: unknown): Promise<any> {
    return this.call(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  }

  async get(pathname: string): Promise<any> {
    return this.call(pathname, { method: 'GET' });
  }

  private async call(pathname: string, init: RequestInit): Promise<any> {
    let response: Response;
    try {
      response = await fetch(new URL(pathname, this.baseUrl), init);
    } catch (error) {
      throw new Error(`The Tellaro companion at ${this.baseUrl} cannot be reached: ${(error as Error).message}`);
    }
    const text = await response.text();
    let body: any = null;
    try {
      body = text ? JSON.parse(text) : null;
    } catch {
      // not JSON; reported below when the status is an error
    }
    if (!response.ok) throw new Error(body?.error ?? `The Tellaro companion answered ${response.status}.`);
    return body;
  }
}
