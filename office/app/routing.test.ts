import { describe, expect, it, vi } from 'vitest';
import { detectHostedMode, installCompanionFetch, resolveCompanionUrl } from './routing';

describe('resolveCompanionUrl', () => {
  it.each([
    [true, '/local-api/tasks', 'http://127.0.0.1:8787/local-api/tasks'],
    [true, '/local-api/executions?workerId=alex&x=1', 'http://127.0.0.1:8787/local-api/executions?workerId=alex&x=1'],
    [true, '/local-api', 'http://127.0.0.1:8787/local-api'],
    [true, '/local-api?x=1', 'http://127.0.0.1:8787/local-api?x=1'],
    [true, '/local-apis/x', '/local-apis/x'],
    [true, '/assets/index.js', '/assets/index.js'],
    [true, 'https://example.com/local-api/x', 'https://example.com/local-api/x'],
    [false, '/local-api/tasks?x=1', '/local-api/tasks?x=1'],
    [false, '/assets/index.js', '/assets/index.js'],
  ])('hosted=%s %s -> %s', (hosted, path, expected) => {
    expect(resolveCompanionUrl(path, hosted)).toBe(expected);
  });
});

describe('detectHostedMode', () => {
  it.each([
    [{ tellaroBridge: {} }, 'localhost', true],
    [{}, 'tellaro.localhost', true],
    [{}, '127.0.0.1', false],
    [{ tellaroHosted: true }, 'localhost', false],
  ])('bridge %j on host %s -> %s', (global, hostname, expected) => {
    expect(detectHostedMode({ global, hostname })).toBe(expected);
  });
});

describe('installCompanionFetch', () => {
  const SECRET = 'a'.repeat(64);
  const PAGE = 'http://127.0.0.1:8787/';

  function fakeTarget() {
    const calls: [unknown, RequestInit | undefined][] = [];
    const fetch = vi.fn(async (input: unknown, init?: RequestInit) => {
      calls.push([input, init]);
      return new Response('{}');
    }) as unknown as typeof globalThis.fetch;
    return { target: { fetch }, calls };
  }
  const authorization = (init: RequestInit | undefined) => new Headers(init?.headers).get('authorization');

  it('rewrites string companion paths in hosted mode and leaves options and objects in place', async () => {
    const { target, calls } = fakeTarget();
    installCompanionFetch({ target, hosted: true, secret: Promise.resolve(SECRET), page: 'tellaro://tellaro.localhost/' });
    const signal = new AbortController().signal;
    const init = { method: 'POST', body: '{"a":1}', signal, headers: { 'content-type': 'application/json' } };
    const url = new URL('http://127.0.0.1:8787/local-api/x');
    const request = new Request('http://127.0.0.1:8787/local-api/y', { headers: { 'x-kept': '1' } });
    await target.fetch('/local-api/executions?stream=1', init);
    await target.fetch('/brand/logo.png');
    await target.fetch(url);
    await target.fetch(request);
    expect(calls[0][0]).toBe('http://127.0.0.1:8787/local-api/executions?stream=1');
    // The caller's options survive (an abort signal included), with the secret added.
    expect(calls[0][1]).toMatchObject({ method: 'POST', body: '{"a":1}', signal });
    expect(new Headers(calls[0][1]?.headers).get('content-type')).toBe('application/json');
    expect(authorization(calls[0][1])).toBe(`Bearer ${SECRET}`);
    expect(calls[1]).toEqual(['/brand/logo.png', undefined]);
    expect(calls[2][0]).toBe(url);
    expect(authorization(calls[2][1])).toBe(`Bearer ${SECRET}`);
    expect(calls[3][0]).toBe(request);
    expect(new Headers(calls[3][1]?.headers).get('x-kept')).toBe('1');
    expect(authorization(calls[3][1])).toBe(`Bearer ${SECRET}`);
  });

  it('in browser mode sends the secret with the page’s own /local-api requests and nowhere else', async () => {
    const { target, calls } = fakeTarget();
    installCompanionFetch({ target, hosted: false, secret: Promise.resolve(SECRET), page: 'http://127.0.0.1:9000/office' });
    const cases: Array<[string, string | null]> = [
      ['/local-api/captures/pending', `Bearer ${SECRET}`],
      ['http://127.0.0.1:9000/local-api/executions', `Bearer ${SECRET}`],
      ['http://127.0.0.1:8787/local-api/executions', `Bearer ${SECRET}`],
      ['/assets/office.js', null],
      ['https://example.com/local-api/executions', null],
      ['http://127.0.0.1:9001/local-api/executions', null],
      ['/local-apis/x', null],
    ];
    for (const [input] of cases) await target.fetch(input);
    expect(calls.map(([input, init]) => [input, authorization(init)])).toEqual(cases);
  });

  it('sends a request without the header when the page was given no secret', async () => {
    const { target, calls } = fakeTarget();
    installCompanionFetch({ target, hosted: false, secret: Promise.resolve(null), page: PAGE });
    await target.fetch('/local-api/captures/pending');
    expect(authorization(calls[0][1])).toBeNull();
  });

  it('waits for the secret before the first companion request leaves', async () => {
    const { target, calls } = fakeTarget();
    let give!: (token: string) => void;
    installCompanionFetch({ target, hosted: false, secret: new Promise((resolve) => (give = resolve)), page: PAGE });
    const pending = target.fetch('/local-api/captures/pending');
    await Promise.resolve();
    expect(calls).toHaveLength(0);
    give(SECRET);
    await pending;
    expect(authorization(calls[0][1])).toBe(`Bearer ${SECRET}`);
  });
});
