/**
 * A small W3C WebDriver client for WebKitWebDriver, reached through a Unix
 * socket (the driver listens inside the app's network namespace).
 *
 *   const session = await WebDriverSession.create(socketPath);
 *   await session.click('[data-action="save"]');
 *   await session.type('[name="brief"]', 'Fix the counter.');
 *   const text = await session.text('.toast');
 *
 * Clicks and typing are the driver's own: real input events in the web view.
 * A selector starting with "/" is XPath, any other CSS; each call looks the
 * element up afresh, as the office redraws its panels.
 */
import http from 'node:http';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

interface ElementRef {
  [ELEMENT]: string;
}

/** One command: its JSON reply's value, or the driver's error thrown. */
function command(socketPath: string, method: string, path: string, body?: unknown, timeoutMs = 60_000): Promise<any> {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const request = http.request(
      { socketPath, method, path, headers: payload ? { 'content-type': 'application/json; charset=utf-8', 'content-length': Buffer.byteLength(payload) } : {} },
      (response) => {
        let text = '';
        response.setEncoding('utf8').on('data', (chunk) => (text += chunk));
        response.on('end', () => {
          let reply: { value?: any };
          try {
            reply = JSON.parse(text);
          } catch {
            reject(new Error(`${method} ${path}: HTTP ${response.statusCode} ${text.slice(0, 200)}`));
            return;
          }
          if (response.statusCode === 200) resolve(reply.value ?? null);
          else reject(new WebDriverError(reply.value?.error ?? `HTTP ${response.statusCode}`, reply.value?.message ?? text.slice(0, 200)));
        });
      },
    );
    request.setTimeout(timeoutMs, () => request.destroy(new Error(`${method} ${path}: no answer within ${timeoutMs} ms`)));
    request.on('error', reject);
    request.end(payload);
  });
}

/** Waits until the driver answers its status as ready. */
export async function waitForDriver(socketPath: string, timeoutMs = 20_000): Promise<void> {
  const until = Date.now() + timeoutMs;
  for (;;) {
    try {
      if ((await command(socketPath, 'GET', '/status', undefined, 2000))?.ready) return;
    } catch (error) {
      if (Date.now() > until) throw error;
    }
    if (Date.now() > until) throw new Error('WebKitWebDriver never said it was ready');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export class WebDriverSession {
  private constructor(
    private readonly socketPath: string,
    readonly id: string,
    readonly capabilities: Record<string, unknown>,
  ) {}

  /** A new session on the browser the driver targets; rejects when no session starts within `timeoutMs`. */
  static async create(socketPath: string, timeoutMs = 60_000): Promise<WebDriverSession> {
    const value = await command(socketPath, 'POST', '/session', { capabilities: { alwaysMatch: {} } }, timeoutMs);
    return new WebDriverSession(socketPath, value.sessionId, value.capabilities);
  }

  private call(method: string, path: string, body?: unknown): Promise<any> {
    return command(this.socketPath, method, `/session/${this.id}${path}`, body);
  }

  private async element(selector: string): Promise<string> {
    const using = selector.startsWith('/') ? 'xpath' : 'css selector';
    const found: ElementRef = await this.call('POST', '/element', { using, value: selector });
    return found[ELEMENT];
  }

  /** How many elements match now. */
  async count(selector: string): Promise<number> {
    const using = selector.startsWith('/') ? 'xpath' : 'css selector';
    return ((await this.call('POST', '/elements', { using, value: selector })) as ElementRef[]).length;
  }

  /** Waits until an element matches. */
  async waitFor(selector: string, timeoutMs = 30_000): Promise<void> {
    const until = Date.now() + timeoutMs;
    while ((await this.count(selector)) === 0) {
      if (Date.now() > until) throw new Error(`nothing matched ${selector} within ${timeoutMs} ms`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  async click(selector: string): Promise<void> {
    await this.call('POST', `/element/${await this.element(selector)}/click`, {});
  }

  /** Empties a field, then types `text` into it key by key. */
  async type(selector: string, text: string): Promise<void> {
    const id = await this.element(selector);
    await this.call('POST', `/element/${id}/clear`, {});
    await this.call('POST', `/element/${id}/value`, { text });
  }

  /** The element's rendered text. */
  async text(selector: string): Promise<string> {
    return this.call('GET', `/element/${await this.element(selector)}/text`);
  }

  /** An attribute of the element, null when it has none. */
  async attribute(selector: string, name: string): Promise<string | null> {
    return this.call('GET', `/element/${await this.element(selector)}/attribute/${encodeURIComponent(name)}`);
  }

  /** Runs a function body in the page with `args`; its return value, as JSON carries it. */
  async execute<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/sync', { script: body, args });
  }

  /** The page as the web view shows it, PNG. */
  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }

  async close(): Promise<void> {
    await this.call('DELETE', '');
  }
}
