/**
 * A fake OpenAI Responses API for driving the real Codex CLI in tests.
 *
 *   const model = await startFakeModel();
 *   model.enqueue(execCommand('echo hi > note.txt'), message('Wrote the note.'));
 *   // point Codex at `${model.url}` (base_url, ends in /v1) ...
 *   model.requests      // every POST /v1/responses body, parsed, in arrival order
 *   model.authorizations // and the Authorization header each came with
 *   await model.waitForRequests(2);
 *   await model.close();
 *
 * Each POST /v1/responses consumes the next queued reply. A reply is either a
 * list of output items (sent as `response.output_item.done` events, then
 * `response.completed`), an HTTP failure, or a hang (the stream stays open
 * until the client goes away). When the queue is empty the server answers
 * with a plain message, `defaultText`, so a test never hangs on a missing reply.
 *
 * Helpers build the usual items: `message(text)`, `execCommand(cmd)`,
 * `mcpCall(server, tool, args)`, `failure(status, text)`, `hang()`, and a
 * check's answer `verdict('fail', ...reasons)`. A request that asks for
 * structured output (`outputSchemaOf(request)`) with nothing queued for it
 * gets a passing verdict instead of `defaultText`.
 * A reply may hold several items: `reply(item1, item2)`. `held(gate, ...items)`
 * sends its items only once `gate` resolves, so a test can look at the world
 * while Codex waits for the model.
 *
 * Concurrent Codex runs race for the shared queue; give each its own with
 * `enqueueFor(text, ...replies)`: those replies go only to requests whose body
 * contains `text` (for example a word of the task's title), and take
 * precedence over the shared queue.
 */
import http from 'node:http';
import { randomUUID } from 'node:crypto';
import type { AddressInfo } from 'node:net';

export type OutputItem = Record<string, unknown>;

export type FakeReply =
  | { kind: 'items'; items: OutputItem[]; gate?: Promise<unknown> }
  | { kind: 'failure'; status: number; body: string }
  | { kind: 'hang' };

export interface FakeModel {
  /** Base URL for Codex's `base_url`, e.g. http://127.0.0.1:41234/v1 */
  url: string;
  port: number;
  /** Parsed bodies of every POST /v1/responses, in order. */
  requests: any[];
  /** The Authorization header of each of those requests (the credentials Codex sent). */
  authorizations: Array<string | undefined>;
  /** Queue replies; a bare item is a reply with that single item. */
  enqueue(...replies: Array<FakeReply | OutputItem>): void;
  /** Queue replies only for requests whose JSON body contains `text`. */
  enqueueFor(text: string, ...replies: Array<FakeReply | OutputItem>): void;
  /** Replies still waiting in the queues. */
  pending(): number;
  /** Resolves once at least `count` responses requests have arrived. */
  waitForRequests(count: number, timeoutMs?: number): Promise<void>;
  /** Calls that hang: resolves when the client of a hanging reply disconnected. */
  hangClosed(): Promise<void>;
  close(): Promise<void>;
}

export interface FakeModelOptions {
  port?: number;
  defaultText?: string;
  /** Headers on every streamed answer, such as the account's rate-limit windows Codex reads from them. */
  responseHeaders?: Record<string, string>;
}

const callId = () => `call_${randomUUID().replace(/-/g, '').slice(0, 24)}`;

/** An assistant message with the given text. */
export function message(text: string): OutputItem {
  return {
    type: 'message',
    role: 'assistant',
    id: `msg_${randomUUID()}`,
    content: [{ type: 'output_text', text, annotations: [] }],
  };
}

/** A shell command through Codex's exec_command tool. */
/** A check's answer: the verdict as the JSON a structured-output turn gives. */
export function verdict(outcome: 'pass' | 'fail', ...reasons: string[]): OutputItem {
  return message(JSON.stringify({ verdict: outcome, reasons }));
}

/** The JSON Schema a request asked the model's answer to follow, if any (Codex sends a turn's output schema as the text format). */
export function outputSchemaOf(request: any): unknown {
  const format = request?.text?.format;
  return format?.type === 'json_schema' ? format.schema : undefined;
}

export function execCommand(
  cmd: string,
  extra: { workdir?: string; sandbox_permissions?: string; justification?: string } = {},
): OutputItem {
  return {
    type: 'function_call',
    id: `fc_${randomUUID()}`,
    call_id: callId(),
    name: 'exec_command',
    arguments: JSON.stringify({ cmd, yield_time_ms: 10_000, ...extra }),
  };
}

/** A call of an MCP tool registered in Codex's config under `server`. */
export function mcpCall(server: string, tool: string, args: Record<string, unknown> = {}): OutputItem {
  return {
    type: 'function_call',
    id: `fc_${randomUUID()}`,
    call_id: callId(),
    namespace: `mcp__${server}`,
    name: tool,
    arguments: JSON.stringify(args),
  };
}

/** Several items in one reply. */
export function reply(...items: OutputItem[]): FakeReply {
  return { kind: 'items', items };
}

/** A reply whose items are sent only once `gate` resolves; the response stays open meanwhile. */
export function held(gate: Promise<unknown>, ...items: OutputItem[]): FakeReply {
  return { kind: 'items', items, gate };
}

/** An HTTP failure of the model endpoint. */
export function failure(status = 500, text = 'The fake model failed on purpose.'): FakeReply {
  return { kind: 'failure', status, body: JSON.stringify({ error: { message: text, type: 'server_error' } }) };
}

/** A reply that never finishes (for interrupt tests). */
export function hang(): FakeReply {
  return { kind: 'hang' };
}

function isReply(x: FakeReply | OutputItem): x is FakeReply {
  return typeof x.kind === 'string' && ['items', 'failure', 'hang'].includes(x.kind as string) && !('type' in x);
}

function sse(res: http.ServerResponse, type: string, data: Record<string, unknown>) {
  res.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`);
}

export async function startFakeModel(options: FakeModelOptions = {}): Promise<FakeModel> {
  const queue: FakeReply[] = [];
  const routed: Array<{ text: string; replies: FakeReply[] }> = [];
  const requests: any[] = [];
  const authorizations: Array<string | undefined> = [];
  const asReply = (r: FakeReply | OutputItem): FakeReply => (isReply(r) ? r : { kind: 'items', items: [r] });
  const nextFor = (raw: string): FakeReply | undefined => {
    const route = routed.find((r) => r.replies.length > 0 && raw.includes(r.text));
    return route ? route.replies.shift() : queue.shift();
  };
  const waiters: Array<() => void> = [];
  const hangWaiters: Array<() => void> = [];
  const defaultText = options.defaultText ?? 'Done.';

  const server = http.createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const path = (req.url ?? '').split('?')[0];
      if (req.method === 'GET' && path.endsWith('/models')) {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ object: 'list', data: [], models: [] }));
        return;
      }
      if (req.method !== 'POST' || !path.endsWith('/responses')) {
        res.writeHead(404, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ error: { message: `No route ${req.method} ${path}` } }));
        return;
      }
      const raw = Buffer.concat(chunks).toString('utf8');
      let body: any = null;
      try {
        body = JSON.parse(raw);
      } catch {
        body = { unparsable: raw };
      }
      requests.push(body);
      authorizations.push(req.headers.authorization);
      waiters.splice(0).forEach((w) => w());
      // A turn that asks for structured output and has nothing queued gets a passing verdict, so checks do not stall a test.
      const fallback = outputSchemaOf(body) ? verdict('pass', 'The fake model passes every check it is not told about.') : message(defaultText);
      const next = nextFor(raw) ?? { kind: 'items', items: [fallback] };
      if (next.kind === 'failure') {
        res.writeHead(next.status, { 'content-type': 'application/json' });
        res.end(next.body);
        return;
      }
      res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache', ...options.responseHeaders });
      const id = `resp_${randomUUID()}`;
      sse(res, 'response.created', { response: { id } });
      if (next.kind === 'hang') {
        res.on('close', () => hangWaiters.splice(0).forEach((w) => w()));
        return;
      }
      const finish = () => {
        for (const item of next.items) sse(res, 'response.output_item.done', { item });
        sse(res, 'response.completed', {
          response: {
            id,
            usage: {
              input_tokens: 10,
              input_tokens_details: { cached_tokens: 0 },
              output_tokens: 5,
              output_tokens_details: { reasoning_tokens: 0 },
              total_tokens: 15,
            },
          },
        });
        res.end();
      };
      if (next.gate) void next.gate.then(finish);
      else finish();
    });
  });

  await new Promise<void>((resolve) => server.listen(options.port ?? 0, '127.0.0.1', resolve));
  const port = (server.address() as AddressInfo).port;

  return {
    url: `http://127.0.0.1:${port}/v1`,
    port,
    requests,
    authorizations,
    enqueue(...replies) {
      queue.push(...replies.map(asReply));
    },
    enqueueFor(text, ...replies) {
      const route = routed.find((r) => r.text === text);
      if (route) route.replies.push(...replies.map(asReply));
      else routed.push({ text, replies: replies.map(asReply) });
    },
    pending: () => queue.length + routed.reduce((n, r) => n + r.replies.length, 0),
    waitForRequests(count, timeoutMs = 60_000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(
          () => reject(new Error(`fake model: ${requests.length} of ${count} requests after ${timeoutMs} ms`)),
          timeoutMs,
        );
        const check = () => {
          if (requests.length >= count) {
            clearTimeout(timer);
            resolve();
          } else waiters.push(check);
        };
        check();
      });
    },
    hangClosed: () => new Promise((resolve) => hangWaiters.push(resolve)),
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
