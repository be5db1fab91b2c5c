import { describe, expect, it } from 'vitest';
import { SESSION_TOKEN_KEY, takeTokenFromAddress, tokenFromBridge, type AddressSources } from './local-api-token';

const SECRET = '0123456789abcdef'.repeat(4);
const KEPT = 'f'.repeat(64);

function page(href: string, stored: Record<string, string> = {}, options: { refuseWrites?: boolean } = {}) {
  const state = { href, replaced: [] as string[], stored: { ...stored } };
  const sources: AddressSources = {
    location: { href },
    history: {
      state: { scroll: 3 },
      replaceState(data, _unused, url) {
        expect(data).toEqual({ scroll: 3 });
        state.replaced.push(String(url));
      },
    },
    session: {
      getItem: (key) => state.stored[key] ?? null,
      setItem(key, value) {
        if (options.refuseWrites) throw new DOMException('full', 'QuotaExceededError');
        state.stored[key] = value;
      },
    },
  };
  return { state, sources };
}

describe('the secret in the browser address', () => {
  it.each([
    ['taken, kept for a reload and removed from the address', `http://127.0.0.1:8787/?token=${SECRET}`, {}, SECRET, ['/'], SECRET],
    ['other query and the fragment stay', `http://127.0.0.1:8787/office?a=1&token=${SECRET}&b=2#desk`, {}, SECRET, ['/office?a=1&b=2#desk'], SECRET],
    ['a new secret replaces the kept one', `http://127.0.0.1:8787/?token=${SECRET}`, { [SESSION_TOKEN_KEY]: KEPT }, SECRET, ['/'], SECRET],
    ['a reload finds the kept one', 'http://127.0.0.1:8787/', { [SESSION_TOKEN_KEY]: KEPT }, KEPT, [], KEPT],
    ['a malformed one is removed but not used', 'http://127.0.0.1:8787/?token=abc', {}, null, ['/'], undefined],
    ['a malformed one leaves the kept one in use', 'http://127.0.0.1:8787/?token=abc', { [SESSION_TOKEN_KEY]: KEPT }, KEPT, ['/'], KEPT],
    ['no secret anywhere', 'http://127.0.0.1:8787/', {}, null, [], undefined],
    ['a malformed kept one is not used', 'http://127.0.0.1:8787/', { [SESSION_TOKEN_KEY]: 'x' }, null, [], 'x'],
  ])('%s', (_name, href, stored, expected, replaced, kept) => {
    const { state, sources } = page(href, stored);
    expect(takeTokenFromAddress(sources)).toBe(expected);
    expect(state.replaced).toEqual(replaced);
    expect(state.stored[SESSION_TOKEN_KEY]).toBe(kept);
  });

  it('still serves the page when session storage refuses to keep it', () => {
    const { state, sources } = page(`http://127.0.0.1:8787/?token=${SECRET}`, {}, { refuseWrites: true });
    expect(takeTokenFromAddress(sources)).toBe(SECRET);
    expect(state.replaced).toEqual(['/']);
  });

  it('works without session storage', () => {
    const { state, sources } = page(`http://127.0.0.1:8787/?token=${SECRET}`);
    expect(takeTokenFromAddress({ ...sources, session: undefined })).toBe(SECRET);
    expect(state.replaced).toEqual(['/']);
  });
});

describe("the secret from the shell's bridge", () => {
  const bridge = (answer: () => Promise<unknown>) => ({
    tellaroBridge: { invoke: (command: string) => (command === 'local_api_token' ? answer() : Promise.reject(new Error(command))) },
  });
  it.each([
    ['the answer', bridge(async () => SECRET), SECRET],
    ['an answer that is no secret', bridge(async () => 'not hex'), null],
    ['a refusal (a shell that does not know the command)', bridge(() => Promise.reject(new Error('unknown'))), null],
    ['no bridge', {}, null],
  ])('%s', async (_name, global, expected) => {
    expect(await tokenFromBridge(global)).toBe(expected);
  });
});
