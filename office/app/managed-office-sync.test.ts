import { describe, expect, it } from 'vitest';
import { managedStateLoader } from './managed-office-sync';

describe('the managed state request', () => {
  it('bypasses the browser cache, sends the last tag, and reports a 304 as nothing to do', async () => {
    const calls: Array<{ url: string; init: RequestInit }> = [];
    const answers = [
      new Response(JSON.stringify({ revision: 3 }), { status: 200, headers: { etag: '"office-3-0"' } }),
      new Response(null, { status: 304, headers: { etag: '"office-3-0"' } }),
    ];
    const load = managedStateLoader(async (url, init) => (calls.push({ url: String(url), init: init ?? {} }), answers.shift()!));

    const first = await load(undefined);
    expect([first.ok, first.etag, await first.json()]).toEqual([true, '"office-3-0"', { revision: 3 }]);
    const second = await load('"office-3-0"');
    expect(second.ok).toBe(false);

    expect(calls.map((c) => c.url.endsWith('/local-api/office/commands/state'))).toEqual([true, true]);
    expect(calls.map((c) => c.init.cache)).toEqual(['no-store', 'no-store']);
    expect(calls.map((c) => c.init.headers)).toEqual([{}, { 'if-none-match': '"office-3-0"' }]);
  });
});
