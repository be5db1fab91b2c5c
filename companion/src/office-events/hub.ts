import type { ServerResponse } from 'node:http';
import type { OfficeEventEnvelope } from '@tellaro/protocol/office-events';

/** Drop a listener that stops reading rather than buffer for it without bound. */
const MAX_BUFFERED_BYTES = 8 * 1024 * 1024;

/**
 * Fans office events out to every open event-stream response. Events carry no
 * SSE event name: the office reads one JSON object per `data:` line.
 */
export class OfficeEventHub {
  private readonly listeners = new Set<ServerResponse>();
  private readonly keepAlive: NodeJS.Timeout;

  constructor(options: { keepAliveMs?: number } = {}) {
    this.keepAlive = setInterval(() => this.broadcast(': keep-alive\n\n'), options.keepAliveMs ?? 15_000);
    this.keepAlive.unref();
  }

  get size(): number {
    return this.listeners.size;
  }

  add(res: ServerResponse): void {
    this.listeners.add(res);
    res.on('close', () => this.listeners.delete(res));
  }

  publish(event: OfficeEventEnvelope): number {
    return this.broadcast(`data: ${JSON.stringify(event)}\n\n`);
  }

  close(): void {
    clearInterval(this.keepAlive);
    for (const res of this.listeners) res.end();
    this.listeners.clear();
  }

  private broadcast(frame: string): number {
    for (const res of this.listeners) {
      if (res.writableLength > MAX_BUFFERED_BYTES) {
        this.listeners.delete(res);
        res.destroy();
        continue;
      }
      res.write(frame);
    }
    return this.listeners.size;
  }
}
