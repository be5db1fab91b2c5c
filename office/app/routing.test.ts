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
  function fakeTarget() {
    const calls: [unknown, unknown][] = [];
    const fetch = vi.fn(async (input: unknown, init?: unknown) => {
      calls.push([input, init]);
      return new Response('{}');
    }) as unknown as typeof globalThis.fetch;
    return { target: { fetch }, calls };
  }

  it('rewrites string companion paths in hosted mode and leaves options and objects untouched', async () => {
    const { target, calls } = fakeTarget();
    installCompanionFetch(target, true);
    const init = { method: 'POST', body: '{"a":1}' };
    const url = new URL('http://localhost/local-api/x');
    const request = new Request('http://localhost/local-api/y');
    await target.fetch('/local-api/executions?stream=1', init);
    await target.fetch('/brand/logo.png');
    await target.fetch(url);
    await target.fetch(request);
    expect(calls[0]).toEqual(['http://127.0.0.1:8787/local-api/executions?stream=1', init]);
    expect(calls[0][1]).toBe(init);
    expect(calls[1][0]).toBe('/brand/logo.png');
    expect(calls[2][0]).toBe(url);
    expect(calls[3][0]).toBe(request);
  });

  it('installs nothing outside hosted mode', () => {
    const { target } = fakeTarget();
    const original = target.fetch;
    installCompanionFetch(target, false);
    expect(target.fetch).toBe(original);
  });
});
