import { describe, expect, it } from 'vitest';
import type { EventSourceLike } from '../core/office-events/office-event-stream-client';
import { openStreamWithSecret, pageSecret, withTokenQuery } from './companion-access';
import type { AddressSources } from './local-api-token';

const SECRET = 'c'.repeat(64);

describe('withTokenQuery', () => {
  it.each([
    ['/local-api/office-events', `/local-api/office-events?token=${SECRET}`],
    ['http://127.0.0.1:8787/local-api/office-events?since=4', `http://127.0.0.1:8787/local-api/office-events?since=4&token=${SECRET}`],
    ['/local-api/office-events#x', `/local-api/office-events?token=${SECRET}#x`],
  ])('%s', (url, expected) => {
    expect(withTokenQuery(url, SECRET)).toBe(expected);
  });
  it('leaves the URL alone without a secret', () => {
    expect(withTokenQuery('/local-api/office-events', null)).toBe('/local-api/office-events');
  });
});

describe('openStreamWithSecret', () => {
  function platform() {
    const opened: Array<{ url: string; listeners: Array<(event: { data: unknown }) => void> }> = [];
    const create = (url: string): EventSourceLike => {
      const source = { url, listeners: [] as Array<(event: { data: unknown }) => void> };
      opened.push(source);
      return { addEventListener: (_type, listener) => source.listeners.push(listener) };
    };
    return { opened, create };
  }

  it('opens the stream once the secret is known, with it in the query, and keeps earlier listeners', async () => {
    const { opened, create } = platform();
    let give!: (token: string) => void;
    const secret = new Promise<string>((resolve) => (give = resolve));
    const stream = openStreamWithSecret('/local-api/office-events', secret, create);
    const heard: unknown[] = [];
    stream.addEventListener('message', (event) => heard.push(event.data));
    expect(opened).toHaveLength(0);
    give(SECRET);
    await secret;
    await Promise.resolve();
    expect(opened.map((s) => s.url)).toEqual([`/local-api/office-events?token=${SECRET}`]);
    stream.addEventListener('message', (event) => heard.push(`late ${event.data}`));
    for (const listener of opened[0].listeners) listener({ data: 'hello' });
    expect(heard).toEqual(['hello', 'late hello']);
  });
});

describe('pageSecret', () => {
  const address = (href: string): AddressSources & { replaced: string[] } => {
    const replaced: string[] = [];
    return { replaced, location: { href }, history: { state: null, replaceState: (_d, _u, url) => replaced.push(String(url)) } };
  };
  const bridge = { tellaroBridge: { invoke: async () => SECRET } };

  it.each([
    ['hosted: the bridge answers', true, bridge, 'http://tellaro.localhost/', SECRET],
    ['hosted, a shell without the answer: the address', true, {}, `tellaro://tellaro.localhost/?token=${'d'.repeat(64)}`, 'd'.repeat(64)],
    ['browser mode: the address, never the bridge', false, bridge, `http://127.0.0.1:8787/?token=${'d'.repeat(64)}`, 'd'.repeat(64)],
    ['browser mode without one', false, {}, 'http://127.0.0.1:8787/', null],
  ])('%s', async (_name, hosted, global, href, expected) => {
    const sources = address(href);
    expect(await pageSecret({ hosted, global, address: sources })).toBe(expected);
    // Whatever the source, a secret in the address leaves it.
    expect(sources.replaced.every((url) => !url.includes('token='))).toBe(true);
    expect(sources.replaced.length).toBe(href.includes('token=') ? 1 : 0);
  });
});
