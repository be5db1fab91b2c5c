/** A minimal event-stream reader that keeps the raw frames, so tests can check names and comments. */
export interface SseListener {
  frames: string[];
  events(): any[];
  waitFor(predicate: (frames: string[]) => boolean, timeoutMs?: number): Promise<void>;
  close(): Promise<void>;
}

export async function listen(url: string, headers: Record<string, string> = {}): Promise<SseListener> {
  const controller = new AbortController();
  const response = await fetch(url, { headers, signal: controller.signal });
  if (!response.ok) throw new Error(`event stream answered ${response.status}`);
  const frames: string[] = [];
  const waiters = new Set<() => void>();
  const decoder = new TextDecoder();
  let buffer = '';
  void (async () => {
    try {
      for await (const chunk of response.body as any as AsyncIterable<Uint8Array>) {
        buffer += decoder.decode(chunk, { stream: true });
        let end: number;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          frames.push(buffer.slice(0, end));
          buffer = buffer.slice(end + 2);
        }
        waiters.forEach((w) => w());
      }
    } catch {
      // aborted
    }
  })();
  return {
    frames,
    events: () =>
      frames.flatMap((frame) =>
        frame
          .split('\n')
          .filter((line) => line.startsWith('data: '))
          .map((line) => JSON.parse(line.slice(6))),
      ),
    waitFor(predicate, timeoutMs = 10_000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`event stream: condition not met in ${timeoutMs} ms; frames: ${JSON.stringify(frames.slice(-5))}`));
        }, timeoutMs);
        const check = () => {
          if (predicate(frames)) {
            clearTimeout(timer);
            waiters.delete(check);
            resolve();
          }
        };
        waiters.add(check);
        check();
      });
    },
    async close() {
      controller.abort();
    },
  };
}
