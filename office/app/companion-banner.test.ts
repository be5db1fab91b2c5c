// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { COMPANION_DOWN_TEXT, CompanionBanner } from './companion-banner';

afterEach(() => document.body.replaceChildren());

describe('the banner while the companion does not answer', () => {
  it.each([
    ['one missed answer is not yet a companion gone', ['down'], false],
    ['two in a row show it', ['down', 'down'], true],
    ['an error status counts as not answering', ['500', '500'], true],
    ['an answer takes it away again', ['down', 'down', 'ok'], false],
    ['an answer between misses starts the count again', ['down', 'ok', 'down'], false],
  ] as const)('%s', async (_label, answers, shown) => {
    const script = [...answers];
    const banner = new CompanionBanner({
      document,
      fetch: (async () => {
        const next = script.shift();
        if (next === 'down') throw new TypeError('Failed to fetch');
        return new Response('{"ok":true}', { status: next === '500' ? 500 : 200 });
      }) as typeof fetch,
    });
    banner.stop(); // each check is driven here, not by its timer
    for (let i = 0; i < answers.length; i++) await banner.check();
    expect(banner.shown).toBe(shown);
    const element = document.querySelector('[data-companion-banner]');
    expect(element?.textContent ?? null).toBe(shown ? COMPANION_DOWN_TEXT : null);
    if (shown) expect(element!.getAttribute('role')).toBe('alert');
  });
});
