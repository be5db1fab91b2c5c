import type { ExecutionEvent } from './execution-types';

/**
 * Reads a streamed body as newline-delimited JSON events. A line split across
 * chunks is yielded once, complete; blank lines are skipped; a final piece
 * without its newline is dropped (the run ended mid-line). A line that does
 * not parse throws the parser's error, and the reader is released so nothing
 * after it is read. Stopping the iteration early cancels the body.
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
        yield JSON.parse(line) as ExecutionEvent;
      }
    }
  } finally {
    // Cancelling tells the companion we are gone, so it can stop the run.
    if (!finished) await reader.cancel().catch(() => undefined);
    reader.releaseLock();
  }
}
