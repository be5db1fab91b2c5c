import { CAPABILITIES } from '@tellaro/protocol/capabilities';
import type { ExecutionEvent } from '@tellaro/protocol/execution-events';
import { describe, expect, it } from 'vitest';
import type { TaskRecord } from '../types';
import { CodexAdapter, CompanionLostError } from './codex-adapter';

const task: TaskRecord = {
  id: 'task-1',
  title: 'Fix bug',
  description: 'The login fails',
  type: 'development',
  status: 'in_progress',
  createdAt: 1,
};

/** A streamed body that hands out the chunks one read at a time and notes a cancel. */
function chunkedBody(chunks: (string | Uint8Array)[]) {
  const state = { reads: 0, cancelled: false };
  const encoder = new TextEncoder();
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = chunks[state.reads++];
      if (next === undefined) controller.close();
      else controller.enqueue(typeof next === 'string' ? encoder.encode(next) : next);
    },
    cancel() {
      state.cancelled = true;
    },
  }, { highWaterMark: 0 });
  return { stream, state };
}

function fakeFetch(respond: () => Response) {
  const calls: { url: string; init: RequestInit }[] = [];
  const http = (async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    return respond();
  }) as typeof fetch;
  return { http, calls };
}

async function run(adapter: CodexAdapter, t: TaskRecord = task) {
  const seen: ExecutionEvent[] = [];
  try {
    for await (const e of adapter.execute({ executionId: 'exec-1', workerId: 'alex', task: t, capability: 'repo.modify' })) {
      seen.push(e);
    }
    return { seen, error: undefined as string | undefined };
  } catch (error) {
    return { seen, error: (error as Error).message };
  }
}

const line = (e: object) => JSON.stringify(e) + '\n';

describe('CodexAdapter stream reading', () => {
  const snowman = new TextEncoder().encode(line({ type: 'progress', message: 'Schnee ☃' }));
  it.each<[string, (string | Uint8Array)[], string[], string | undefined]>([
    ['a line split across two chunks arrives once, complete', ['{"type":"started","mes', 'sage":"Go"}\n'], ['started:Go'], undefined],
    ['several lines in one chunk keep their order', [line({ type: 'started', message: 'a' }) + line({ type: 'completed', message: 'b' })], ['started:a', 'completed:b'], undefined],
    ['blank and white-space lines are skipped', ['\n  \n', line({ type: 'started', message: 'a' }), ' \t\n'], ['started:a'], undefined],
    ['a final line without its newline is dropped', [line({ type: 'started', message: 'a' }), '{"type":"result","message":"lost"}'], ['started:a'], undefined],
    ['a character split between chunks decodes whole', [snowman.slice(0, snowman.length - 3), snowman.slice(snowman.length - 3)], ['progress:Schnee ☃'], undefined],
    [
      'types the view does not know, prototype names among them, and lines that are not objects are skipped',
      [line({ type: 'something_new', message: 'x' }) + line({ type: 'toString', message: 'y' }) + '42\nnull\n"started"\n' + line({ type: 'started', message: 'a' })],
      ['started:a'],
      undefined,
    ],
    ['an error line ends the run with its message', [line({ type: 'started', message: 'a' }) + line({ type: 'error', message: 'Model unreachable' }) + line({ type: 'result', message: 'never' })], ['started:a'], 'Model unreachable'],
    ['an error line without a message ends the run with no message', [line({ type: 'error' })], [], ''],
  ])('%s', async (_label, chunks, expected, error) => {
    const { stream } = chunkedBody(chunks);
    const { http } = fakeFetch(() => new Response(stream, { status: 200 }));
    const result = await run(new CodexAdapter(http));
    expect(result.seen.map((e) => `${e.type}:${e.message}`)).toEqual(expected);
    expect(result.error).toBe(error);
  });

  it('ends with the parser’s message on a line that is not JSON', async () => {
    let parserMessage = '';
    try {
      JSON.parse('{oops');
    } catch (e) {
      parserMessage = (e as Error).message;
    }
    const { stream } = chunkedBody([line({ type: 'started', message: 'a' }) + '{oops\n']);
    const result = await run(new CodexAdapter(fakeFetch(() => new Response(stream)).http));
    expect(result.seen).toHaveLength(1);
    expect(result.error).toBe(parserMessage);
  });

  it('stops reading the body after an error line, so the companion sees the client leave', async () => {
    const { stream, state } = chunkedBody([line({ type: 'error', message: 'Not signed in' }), line({ type: 'started' }), line({ type: 'result' })]);
    const result = await run(new CodexAdapter(fakeFetch(() => new Response(stream)).http));
    expect(result.error).toBe('Not signed in');
    expect(state.cancelled).toBe(true);
    expect(state.reads).toBe(1);
  });
});

describe('CodexAdapter requests and refusals', () => {
  it('posts the execution with the task fields, leaving out what the task lacks', async () => {
    const { http, calls } = fakeFetch(() => new Response(''));
    await run(new CodexAdapter(http));
    await run(new CodexAdapter(http), {
      ...task,
      workspacePath: '/home/u/repo',
      contextItems: [{ id: 'n', createdAt: 1, workerId: 'alex', type: 'note', title: 'Hint', content: 'look at auth.ts' }],
    });
    expect(calls[0].url).toBe('/local-api/executions');
    expect(calls[0].init.method).toBe('POST');
    expect(calls[0].init.headers).toEqual({ 'content-type': 'application/json' });
    expect(JSON.parse(calls[0].init.body as string)).toEqual({
      executionId: 'exec-1',
      taskId: 'task-1',
      workerId: 'alex',
      title: 'Fix bug',
      description: 'The login fails',
      taskType: 'development',
      capability: 'repo.modify',
    });
    expect(JSON.parse(calls[1].init.body as string)).toMatchObject({
      workspacePath: '/home/u/repo',
      contextItems: [{ id: 'n', content: 'look at auth.ts' }],
    });
  });

  it.each<[string, () => Response, string]>([
    ['the companion’s error text', () => Response.json({ error: 'Workspace /nope does not exist.' }, { status: 400 }), 'Workspace /nope does not exist.'],
    ['an error body that is not JSON', () => new Response('<html>bad gateway', { status: 502 }), 'Local Codex companion is unavailable'],
    ['a JSON body without an error field', () => Response.json({ ok: false }, { status: 500 }), 'Local Codex companion is unavailable'],
    ['a success without a body', () => new Response(null, { status: 204 }), 'Local Codex companion is unavailable'],
  ])('fails with %s', async (_label, respond, message) => {
    expect((await run(new CodexAdapter(fakeFetch(respond).http))).error).toBe(message);
  });

  it('passes the platform’s own message when the companion cannot be reached', async () => {
    const http = (async () => {
      throw new TypeError('Failed to fetch');
    }) as unknown as typeof fetch;
    expect((await run(new CodexAdapter(http))).error).toBe('Failed to fetch');
  });

  it('tells a companion that went away from a task that failed: an unreachable companion or a stream that breaks off', async () => {
    const lostWith = async (http: typeof fetch) => {
      try {
        for await (const _ of new CodexAdapter(http).execute({ executionId: 'e', workerId: 'alex', task, capability: 'repo.modify' })) void _;
      } catch (error) {
        return [error instanceof CompanionLostError, (error as Error).message];
      }
      return undefined;
    };
    const unreachable = (async () => {
      throw new TypeError('Failed to fetch');
    }) as unknown as typeof fetch;
    const broken = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode(line({ type: 'started', message: 'a' })));
        controller.error(new TypeError('network error'));
      },
    });
    const errorLine = chunkedBody([line({ type: 'error', message: 'Model unreachable' })]).stream;
    expect(await lostWith(unreachable)).toEqual([true, 'Failed to fetch']);
    expect(await lostWith(fakeFetch(() => new Response(broken)).http)).toEqual([true, 'The Tellaro companion stopped answering while this task ran.']);
    expect(await lostWith(fakeFetch(() => new Response(errorLine)).http)).toEqual([false, 'Model unreachable']);
  });

  it('asks for a verdict when the task is a check', async () => {
    const { http, calls } = fakeFetch(() => new Response(''));
    await run(new CodexAdapter(http), { ...task, resultFormat: 'verdict' });
    expect(JSON.parse(calls[0].init.body as string).resultFormat).toBe('verdict');
  });

  it('declares itself as Codex with every capability in catalogue order', () => {
    const adapter = new CodexAdapter();
    expect([adapter.id, adapter.name]).toEqual(['codex-local', 'Codex']);
    expect(adapter.capabilities).toEqual([...CAPABILITIES]);
    expect(adapter.capabilities).toHaveLength(39);
  });
});

describe('CodexAdapter approve', () => {
  it('answers with approve or reject at the encoded execution path', async () => {
    const { http, calls } = fakeFetch(() => Response.json({ ok: true }));
    const adapter = new CodexAdapter(http);
    await adapter.approve('exec/1', 'ap-1', true);
    await adapter.approve('exec/1', 'ap-2', false);
    expect(calls.map((c) => c.url)).toEqual([
      '/local-api/executions/exec%2F1/approval',
      '/local-api/executions/exec%2F1/approval',
    ]);
    expect(calls.map((c) => JSON.parse(c.init.body as string))).toEqual([
      { approvalId: 'ap-1', decision: 'approve' },
      { approvalId: 'ap-2', decision: 'reject' },
    ]);
  });

  it.each<[() => Response, string]>([
    [() => Response.json({ error: 'This approval was already answered.' }, { status: 409 }), 'This approval was already answered.'],
    [() => new Response('nope', { status: 500 }), 'Unable to send approval'],
  ])('reports a refusal (%#)', async (respond, message) => {
    await expect(new CodexAdapter(fakeFetch(respond).http).approve('e', 'a', true)).rejects.toThrow(message);
  });
});
