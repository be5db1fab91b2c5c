import type { WebhookConnectorBody, WebhookTestReply } from '@tellaro/protocol/campaigns';
import { singleLine } from '@tellaro/protocol/single-line';
import { HttpError } from '../http/errors.js';

export const TASK_CONTENT = '{{task_content}}';

const SAMPLE_CONTENT = 'Sample result with "quotes", a } brace and\na second line.';
const HEADER_NAME = /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/;
/**
 * Headers the HTTP client sets itself and refuses to take from a caller, so
 * a connector carrying one fails every send.
 */
const CLIENT_HEADERS = new Set(['content-length', 'transfer-encoding', 'host', 'connection', 'keep-alive', 'upgrade', 'expect']);

/**
 * The payload for one result. The template is parsed as JSON first and the
 * placeholder replaced inside its text values only, so any result (quotes,
 * newlines, braces) yields valid JSON carrying exactly that text.
 */
export function renderPayload(template: string, content: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(template);
  } catch {
    throw new HttpError(400, `The payload is not valid JSON; put ${TASK_CONTENT} inside a quoted text value.`);
  }
  return JSON.stringify(fill(parsed, content));
}

function fill(value: unknown, content: string): unknown {
  if (typeof value === 'string') return value.split(TASK_CONTENT).join(content);
  if (Array.isArray(value)) return value.map((item) => fill(item, content));
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, fill(item, content)]));
  }
  return value;
}

/** The safe test: everything about the connector is checked and nothing is contacted. */
export function checkConnector(connector: WebhookConnectorBody): WebhookTestReply {
  let url: URL;
  try {
    url = new URL(connector.url.trim());
  } catch {
    throw new HttpError(400, 'The webhook URL is not a valid address.');
  }
  if (!singleLine(connector.name)) throw new HttpError(400, 'Name the connector with something other than blanks.');
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new HttpError(400, 'The webhook URL must start with https:// or http://.');
  if (!url.hostname) throw new HttpError(400, 'The webhook URL names no host.');
  // Sending refuses an address with credentials in it; they belong in a header.
  if (url.username || url.password) {
    throw new HttpError(400, 'The webhook URL carries a user name or password before the host; remove it and send the credential in a header such as Authorization.');
  }
  for (const header of connector.headers) {
    if (!HEADER_NAME.test(header.name)) throw new HttpError(400, `The header name “${header.name}” is not a valid HTTP header name.`);
    if (CLIENT_HEADERS.has(header.name.toLowerCase())) {
      throw new HttpError(400, `The header ${header.name} is set by Tellaro itself when it sends; remove it from the connector.`);
    }
    // A line break would let the value start a header of its own.
    if (/[\r\n\0]/.test(header.value)) throw new HttpError(400, `The value of the header ${header.name} contains a line break.`);
  }
  renderPayload(connector.payloadTemplate, SAMPLE_CONTENT);
  return { ok: true, method: connector.method, urlHost: url.host };
}
