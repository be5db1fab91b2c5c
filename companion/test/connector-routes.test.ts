import fs from 'node:fs';
import { Writable } from 'node:stream';
import { expect, test } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import { loggerOptions } from '../src/logging.ts';
import { startTestApp } from './support.ts';

const TOKEN = 'tok-4c1d8e2b';

test('test and save answer without the credentials, log none of them, and the state shows only name and connected', async () => {
  const lines: string[] = [];
  const sink = new Writable({
    write(chunk, _encoding, done) {
      lines.push(String(chunk));
      done();
    },
  });
  const app = await startTestApp({ logger: { ...(loggerOptions('debug') as object), stream: sink } });
  try {
    const connector = {
      id: 'Generic Webhook',
      type: 'webhook',
      name: 'Generic Webhook',
      url: `https://hooks.example.test/in/${TOKEN}`,
      method: 'PATCH',
      headers: [{ name: 'x-api-key', value: TOKEN }],
      payloadTemplate: '{"content":"{{task_content}}"}',
    };
    const send = (pathname: string, body: unknown) =>
      app.api(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

    const tested = await send(ROUTES.webhookConnectorTest, connector);
    const testText = await tested.text();
    expect(tested.status).toBe(200);
    expect(JSON.parse(testText)).toEqual({ ok: true, method: 'PATCH', urlHost: 'hooks.example.test' });

    const refused = await send(ROUTES.webhookConnectors, { ...connector, payloadTemplate: '{"content": {{task_content}}}' });
    const refusedText = await refused.text();
    expect(refused.status).toBe(400);

    const saved = await send(ROUTES.webhookConnectors, connector);
    expect(saved.status).toBe(200);
    const stateText = await (await app.api(ROUTES.campaignState)).text();
    expect(JSON.parse(stateText).connector).toEqual({ connected: true, name: 'Generic Webhook' });

    for (const text of [testText, refusedText, stateText, lines.join('')]) expect(text).not.toContain(TOKEN);
    expect(lines.join('')).toContain('connectors/webhooks');
  } finally {
    await app.close();
  }
});

test('a connector that could never send is refused by the test and by Save, naming the field, and nothing is saved', async () => {
  const app = await startTestApp();
  try {
    const connector = {
      id: 'Generic Webhook',
      type: 'webhook',
      name: 'Generic Webhook',
      url: 'https://hooks.example.test/in',
      method: 'POST',
      headers: [{ name: 'x-api-key', value: TOKEN }],
      payloadTemplate: '{"content":"{{task_content}}"}',
    };
    const send = async (pathname: string, body: unknown) => {
      const answer = await app.api(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
      return { status: answer.status, body: (await answer.json()) as { error?: string } };
    };
    const broken: Array<[string, Record<string, unknown>, RegExp]> = [
      ['user info in the URL', { url: `https://robot:${TOKEN}@hooks.example.test/in` }, /^The webhook URL carries a user name or password/],
      ['a Content-Length header', { headers: [{ name: 'Content-Length', value: '12' }] }, /^The header Content-Length /],
      ['a Transfer-Encoding header', { headers: [{ name: 'Transfer-Encoding', value: 'chunked' }] }, /^The header Transfer-Encoding /],
      ['a Host header', { headers: [{ name: 'Host', value: 'elsewhere.example' }] }, /^The header Host /],
      ['a Connection header', { headers: [{ name: 'connection', value: 'close' }] }, /^The header connection /],
    ];
    for (const [name, overrides, words] of broken) {
      for (const route of [ROUTES.webhookConnectorTest, ROUTES.webhookConnectors]) {
        const answer = await send(route, { ...connector, ...overrides });
        expect(answer.status, `${name} at ${route}`).toBe(400);
        expect(answer.body.error, `${name} at ${route}`).toMatch(words);
        expect(answer.body.error).not.toContain(TOKEN);
      }
    }
    const connected = async () => ((await (await app.api(ROUTES.campaignState)).json()) as { connector?: unknown }).connector;
    expect(await connected()).toBeUndefined();
    expect(fs.readdirSync(app.dataDir)).not.toContain('connectors');
    expect((await send(ROUTES.webhookConnectors, connector)).status).toBe(200);
    expect(await connected()).toEqual({ connected: true, name: 'Generic Webhook' });
  } finally {
    await app.close();
  }
});
