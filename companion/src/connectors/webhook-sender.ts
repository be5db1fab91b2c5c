import { STATUS_CODES } from 'node:http';
import { HttpError } from '../http/errors.js';
import type { StoredConnector } from './store.js';
import { renderPayload } from './webhook-checks.js';

export interface WebhookTiming {
  /** One attempt that has not answered in this long is abandoned. */
  timeoutMs: number;
  /** Waits before the second, third, … attempt; network errors and 5xx answers are retried this many times. */
  retryDelaysMs: number[];
}

export const DEFAULT_WEBHOOK_TIMING: WebhookTiming = { timeoutMs: 10_000, retryDelaysMs: [1_000, 3_000] };

export interface AttemptRecord {
  attempt: number;
  /** The endpoint's HTTP status, when it answered. */
  httpStatus?: number;
  /** Plain words for a failed attempt; never the URL or a header value. */
  error?: string;
}

export interface SentWebhook {
  httpStatus: number;
  attempts: number;
}

interface Outbound {
  url: string;
  body: string;
}

/**
 * The request a connector makes for one result. A Telegram connector speaks
 * the Bot API: sendMessage with `chat_id` (from the payload or the URL's
 * query) and `text`; any other connector sends its rendered payload.
 */
export function outboundRequest(connector: StoredConnector, content: string): Outbound {
  const rendered = renderPayload(connector.payloadTemplate, content);
  if (connector.type !== 'telegram') return { url: connector.url, body: rendered };
  const url = new URL(connector.url);
  // A bare bot address gets the method a message needs.
  if (/\/bot[^/]+\/?$/.test(url.pathname)) url.pathname = `${url.pathname.replace(/\/$/, '')}/sendMessage`;
  const fields = JSON.parse(rendered) as Record<string, unknown>;
  const { message, text, chat_id: chatId, ...rest } = typeof fields === 'object' && fields && !Array.isArray(fields) ? fields : {};
  const body: Record<string, unknown> = { ...rest, text: text ?? message ?? content };
  const chat = chatId ?? url.searchParams.get('chat_id') ?? undefined;
  if (chat !== undefined) body.chat_id = chat;
  return { url: url.toString(), body: JSON.stringify(body) };
}

/** Removes every secret of the connector from a text the endpoint sent back. */
function redact(text: string, connector: StoredConnector): string {
  const secrets = [...connector.headers.map((header) => header.value), ...urlSecrets(connector.url)].filter((secret) => secret.length >= 4);
  return secrets.reduce((result, secret) => result.split(secret).join('[redacted]'), text);
}

/** Parts of a URL that may carry a credential: user info, path segments and query values. */
function urlSecrets(address: string): string[] {
  const url = new URL(address);
  // A bot token sits in the path after "bot" and is quoted without it.
  const segments = url.pathname.split('/').flatMap((segment) => [segment, segment.replace(/^bot/, '')]);
  return [url.username, url.password, ...segments, ...url.searchParams.values()].map((part) => decodeURIComponent(part));
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const reason = (status: number) => `${status}${STATUS_CODES[status] ? ` ${STATUS_CODES[status]}` : ''}`;

/** The most of an endpoint's answer that is read; the rest is never taken off the connection. */
export const WEBHOOK_ANSWER_CAP = 64 * 1024;

/** The answer's first `cap` bytes as text, and whether it went on beyond them. */
async function readCapped(response: Response, cap: number): Promise<{ text: string; cut: boolean }> {
  if (!response.body) return { text: '', cut: false };
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  let cut = false;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (size + value.byteLength > cap) {
        chunks.push(value.subarray(0, cap - size));
        cut = true;
        break;
      }
      chunks.push(value);
      size += value.byteLength;
    }
  } finally {
    // Cancelling closes the connection, so an endless answer costs no more than the cap.
    await reader.cancel().catch(() => {});
  }
  return { text: Buffer.concat(chunks).toString('utf8'), cut };
}

/** What a Telegram answer says went wrong, when it says anything. */
async function telegramRefusal(response: Response): Promise<string | undefined> {
  try {
    const { text, cut } = await readCapped(response, WEBHOOK_ANSWER_CAP);
    if (cut) return response.ok ? `the answer was longer than ${WEBHOOK_ANSWER_CAP / 1024} KB, far more than the Bot API sends` : undefined;
    const answer = JSON.parse(text) as { ok?: boolean; description?: unknown };
    if (answer.ok === true) return undefined;
    return typeof answer.description === 'string' ? answer.description.slice(0, 300) : 'the Bot API answered ok: false';
  } catch {
    return response.ok ? 'the answer was not the Bot API’s JSON' : undefined;
  }
}

/**
 * Sends one result through a connector: network errors, time-outs and 5xx
 * answers are retried after the given waits; a 4xx or a redirect is final.
 * Each attempt is reported to `onAttempt`. Throws an HttpError (502) that says
 * in plain words what the endpoint did.
 */
export async function sendWebhook(
  connector: StoredConnector,
  content: string,
  options: { timing: WebhookTiming; onAttempt: (attempt: AttemptRecord) => void },
): Promise<SentWebhook> {
  const { url, body } = outboundRequest(connector, content);
  const host = new URL(url).host;
  const headers: Record<string, string> = { 'content-type': 'application/json' };
  for (const header of connector.headers) headers[header.name] = header.value;
  const maxAttempts = options.timing.retryDelaysMs.length + 1;

  let lastProblem = '';
  for (let attempt = 1; attempt <= maxAttempts; attempt++) {
    if (attempt > 1) await sleep(options.timing.retryDelaysMs[attempt - 2]);
    let response: Response;
    try {
      // Redirects are not followed: they would carry the credentials to an address nobody checked.
      response = await fetch(url, { method: connector.method, headers, body, redirect: 'manual', signal: AbortSignal.timeout(options.timing.timeoutMs) });
    } catch (error) {
      lastProblem = networkProblem(error, options.timing.timeoutMs);
      options.onAttempt({ attempt, error: `The webhook at ${host} ${lastProblem}.` });
      continue;
    }
    const status = response.status;
    const refusal = connector.type === 'telegram' ? await telegramRefusal(response) : undefined;
    if (connector.type !== 'telegram') await response.body?.cancel().catch(() => {});
    if (status >= 200 && status < 300 && refusal === undefined) {
      options.onAttempt({ attempt, httpStatus: status });
      return { httpStatus: status, attempts: attempt };
    }
    const detail = refusal ? `: ${redact(refusal, connector)}` : '';
    if (status >= 500) {
      lastProblem = `answered ${reason(status)}${detail}`;
      options.onAttempt({ attempt, httpStatus: status, error: `The webhook at ${host} ${lastProblem}.` });
      continue;
    }
    const final =
      status >= 300 && status < 400
        ? `The webhook at ${host} answered with a redirect (${reason(status)}); save the address it redirects to instead. Nothing was delivered.`
        : `The webhook at ${host} refused the message with ${reason(status)}${detail}. Nothing was delivered.`;
    options.onAttempt({ attempt, httpStatus: status, error: final });
    throw new HttpError(502, final);
  }
  const tries = maxAttempts === 1 ? 'once' : `${maxAttempts} times`;
  throw new HttpError(502, `The webhook at ${host} ${lastProblem} (tried ${tries}). Nothing was delivered.`);
}

function networkProblem(error: unknown, timeoutMs: number): string {
  const failure = error as { name?: string; cause?: { code?: string; name?: string } };
  if (failure.name === 'TimeoutError' || failure.cause?.name === 'TimeoutError') return `did not answer within ${timeoutMs >= 1000 ? `${Math.round(timeoutMs / 1000)} seconds` : `${timeoutMs} ms`}`;
  const code = failure.cause?.code;
  const words: Record<string, string> = {
    ECONNREFUSED: 'refused the connection',
    ENOTFOUND: 'could not be found (unknown host name)',
    ECONNRESET: 'closed the connection',
    UND_ERR_SOCKET: 'closed the connection',
    EHOSTUNREACH: 'is unreachable',
    ENETUNREACH: 'is unreachable',
  };
  return code ? (words[code] ?? `could not be reached (${code})`) : 'could not be reached';
}
