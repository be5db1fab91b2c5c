import { describe, expect, test } from 'vitest';
import type { WebhookConnectorBody } from '@tellaro/protocol/campaigns';
import { checkConnector, renderPayload } from '../src/connectors/webhook-checks.ts';

describe('the payload carries the exact result as valid JSON', () => {
  test.each([
    ['quotes and a brace', 'He said "done" }'],
    ['newlines and tabs', 'line one\nline two\tend\r\n'],
    ['a backslash and unicode', 'C:\\path ✓ \u2028 emoji 🎉'],
    ['the placeholder itself', 'literally {{task_content}}'],
    ['an empty result', ''],
  ])('%s', (_name, content) => {
    const rendered = renderPayload('{"text":"Result: {{task_content}}","nested":{"list":["{{task_content}}", 3, true, null]}}', content);
    expect(JSON.parse(rendered)).toEqual({ text: `Result: ${content}`, nested: { list: [content, 3, true, null] } });
  });

  test('a placeholder outside a text value is refused rather than sent as broken JSON', () => {
    expect(() => renderPayload('{"text": {{task_content}}}', 'x')).toThrow(/not valid JSON/);
  });
});

describe('the safe test', () => {
  const connector = (overrides: Partial<WebhookConnectorBody> = {}): WebhookConnectorBody => ({
    id: 'telegram',
    type: 'telegram',
    name: 'Telegram',
    url: 'https://hooks.example.test:8443/bot/send',
    method: 'PUT',
    headers: [{ name: 'Authorization', value: 'Bearer s3cret' }],
    payloadTemplate: '{"message":"{{task_content}}"}',
    ...overrides,
  });

  test('a sound connector passes with its method and host', () => {
    expect(checkConnector(connector())).toEqual({ ok: true, method: 'PUT', urlHost: 'hooks.example.test:8443' });
  });

  type Refusal = [string, Partial<WebhookConnectorBody>, RegExp];
  const refusals: Refusal[] = [
    ['an unparsable URL', { url: 'not a url' }, /not a valid address/],
    ['a file URL', { url: 'file:///etc/passwd' }, /https:\/\/ or http:\/\//],
    ['a javascript URL', { url: 'javascript:alert(1)' }, /https:\/\/ or http:\/\//],
    ['a header name with a blank', { headers: [{ name: 'X Api', value: 'v' }] }, /not a valid HTTP header name/],
    ['a header value that starts another header', { headers: [{ name: 'X-Api', value: 'v\r\nX-Evil: 1' }] }, /line break/],
    ['a payload that is not JSON', { payloadTemplate: '{message: {{task_content}}}' }, /not valid JSON/],
    ['a URL with a user name and password', { url: 'https://me:pa55@hooks.example.test/in' }, /user name or password/],
    ['a URL with a user name only', { url: 'https://me@hooks.example.test/in' }, /user name or password/],
    ...['Content-Length', 'transfer-encoding', 'HOST', 'Connection', 'Keep-Alive', 'Upgrade', 'Expect'].map(
      (name): Refusal => [`the ${name} header`, { headers: [{ name, value: '1' }] }, new RegExp(`^The header ${name} is set by Tellaro itself`)],
    ),
  ];
  test.each(refusals)('%s is refused', (_name, overrides, words) => {
    expect(() => checkConnector(connector(overrides))).toThrow(words);
  });

  test('a refusal never repeats the secret', () => {
    let message = '';
    try {
      checkConnector(connector({ headers: [{ name: 'Authorization', value: 'Bearer s3cret\n' }] }));
    } catch (error) {
      message = (error as Error).message;
    }
    expect(message).toMatch(/line break/);
    expect(message).not.toContain('s3cret');
  });
});
