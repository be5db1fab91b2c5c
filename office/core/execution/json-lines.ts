import type { ExecutionEvent, ExecutionEventType } from '@tellaro/protocol/execution-events';

/** Every type of the execution stream; the compiler holds this to the contract's list. */
const EVENT_TYPES: Readonly<Record<ExecutionEventType, true>> = {
  started: true,
  progress: true,
  tool_started: true,
  tool_completed: true,
  approval: true,
  artifact: true,
  result: true,
  completed: true,
  error: true,
};

/**
 * Reads a streamed body as newline-delimited execution events. A line split
 * across chunks is yielded once, complete; blank lines are skipped; a final
 * piece without its newline is dropped (the run ended mid-line). A line that
 * does not parse throws the parser's error, and the reader is released so
 * nothing after it is read. Stopping the iteration early cancels the body.
 */
export async function* readJsonLines(body: ReadableStream<Uint8Array>): AsyncGenerator<ExecutionEvent> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  let finished = false;
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) {
        finished = true;
        return;
      }
      buffer += decoder.decode(value, { stream: true });
      const lines = buffer.split('\n');
      buffer = lines.pop() ?? '';
      for (const line of lines) {
        if (line.trim() === '') continue;
        const event = executionEvent(JSON.parse(line));
        if (event) yield event;
      }
    }
  } finally {
    // Cancelling tells the companion we are gone, so it can stop the run.
    if (!finished) await reader.cancel().catch(() => undefined);
    reader.releaseLock();
  }
}

/**
 * The one place a line is taken for an execution event. The companion builds
 * its lines from the contract, so the view trusts their fields rather than
 * carry a schema validator; a type it does not know (a newer companion) is
 * skipped.
 */
function executionEvent(value: unknown): ExecutionEvent | undefined {
  const type = (value as { type?: unknown } | null)?.type;
  return typeof type === 'string' && Object.hasOwn(EVENT_TYPES, type) ? (value as ExecutionEvent) : undefined;
}
