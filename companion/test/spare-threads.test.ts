import { afterEach, expect, test, vi } from 'vitest';
import type { AppServerClient } from '../src/codex/app-server-client.ts';
import type { WarmCodex } from '../src/codex/warm-codex.ts';
import { SpareThreads, type OpenThread } from '../src/executions/spare-threads.ts';

// Which spares are offered and which go back to Codex; the threads themselves are covered against real Codex.
const client = {} as AppServerClient;
function spares(options: { max?: number; idleMs?: number } = {}) {
  const givenBack: string[] = [];
  const codex = { release: (_client: AppServerClient, threadId: string) => givenBack.push(threadId) } as unknown as WarmCodex;
  return { spares: new SpareThreads({ codex, ...options }), givenBack };
}
const opened = (threadId: string) => (): Promise<OpenThread> => Promise.resolve({ client, threadId });
const settle = () => new Promise((resolve) => setImmediate(resolve));

afterEach(() => vi.useRealTimers());

test('a spare is offered once, to its own key, with the mark its thread was started with', async () => {
  const { spares: kept } = spares();
  let markGiven = '';
  kept.prepare('a', (mark) => {
    markGiven = mark;
    return opened('t1')();
  });
  kept.prepare('a', opened('t-second'));
  expect(kept.take('b')).toBeUndefined();
  const taken = kept.take('a')!;
  expect(taken.runMark).toBe(markGiven);
  expect(await taken.thread).toEqual({ client, threadId: 't1' });
  expect(kept.take('a')).toBeUndefined();
});

test('a spare that failed to start is not offered', async () => {
  const { spares: kept } = spares();
  kept.prepare('a', () => Promise.reject(new Error('no MCP server')));
  await settle();
  expect(kept.take('a')).toBeUndefined();
});

test.each([
  ['one too many gives the oldest back', { max: 2 }, (kept: SpareThreads) => kept.prepare('c', opened('t3')), ['t1'], ['b', 'c']],
  ['closing gives every spare back and takes no new one', {}, (kept: SpareThreads) => (kept.close(), kept.prepare('c', opened('t3'))), ['t1', 't2'], []],
  ['a spare nobody took goes back once idle', { idleMs: 1000 }, () => vi.advanceTimersByTime(1000), ['t1', 't2'], []],
])('%s', async (_case, options, act, expectedBack, stillOffered) => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const { spares: kept, givenBack } = spares(options);
  kept.prepare('a', opened('t1'));
  kept.prepare('b', opened('t2'));
  act(kept);
  await settle();
  expect(givenBack).toEqual(expectedBack);
  expect(['a', 'b', 'c'].filter((key) => kept.take(key))).toEqual(stillOffered);
});
