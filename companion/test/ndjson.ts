import Value from 'typebox/value';
import { ExecutionEvent } from '@tellaro/protocol/execution-events';

/** Reads an NDJSON execution stream into its events, in order; every line must be an event of the contract. */
export async function readEvents(response: Response, onEvent?: (event: any) => void | Promise<void>): Promise<any[]> {
  const events: any[] = [];
  const decoder = new TextDecoder();
  let buffer = '';
  for await (const chunk of response.body as any as AsyncIterable<Uint8Array>) {
    buffer += decoder.decode(chunk, { stream: true });
    let newline: number;
    while ((newline = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, newline);
      buffer = buffer.slice(newline + 1);
      if (!line.trim()) continue;
      const event = JSON.parse(line);
      if (!Value.Check(ExecutionEvent, event)) throw new Error(`Not an execution event of the protocol: ${line}`);
      events.push(event);
      await onEvent?.(event);
    }
  }
  return events;
}
