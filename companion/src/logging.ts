import fs from 'node:fs';
import os from 'node:os';
import type { FastifyServerOptions } from 'fastify';
import { serializeRequest } from './http/redact-url.js';

type WriteFunction = (fd: number, buffer: Buffer, callback: (error: NodeJS.ErrnoException | null, written: number) => void) => void;

export interface DroppingLogStreamOptions {
  /** Where the lines go: standard output, which the shell appends to companion.log. */
  fd?: number;
  /** Lines waiting beyond this many bytes while the output is slow are dropped. */
  maxPendingBytes?: number;
  /** The write itself; fs.write unless a test replaces it. */
  write?: WriteFunction;
}

const defaultWrite: WriteFunction = (fd, buffer, callback) => fs.write(fd, buffer, 0, buffer.length, null, callback);

/**
 * A log destination that never blocks the event loop and never throws. Lines
 * go out in order through asynchronous writes, one at a time. A line that
 * cannot be written (a full disk, a closed pipe) is dropped and counted, as is
 * every line beyond the pending limit while the output is slow; once writing
 * works again, one line says how many were lost.
 */
export class DroppingLogStream {
  private readonly fd: number;
  private readonly maxPendingBytes: number;
  private readonly writeFn: WriteFunction;
  private pending: string[] = [];
  private pendingBytes = 0;
  private writing = false;
  private dropped = 0;

  constructor(options: DroppingLogStreamOptions = {}) {
    this.fd = options.fd ?? 1;
    this.maxPendingBytes = options.maxPendingBytes ?? 1024 * 1024;
    this.writeFn = options.write ?? defaultWrite;
  }

  /** Lines lost since writing last worked. */
  get droppedLines(): number {
    return this.dropped;
  }

  write(line: string): boolean {
    if (this.pendingBytes + line.length > this.maxPendingBytes) {
      this.dropped += 1;
      return true;
    }
    this.pending.push(line);
    this.pendingBytes += line.length;
    if (!this.writing) this.writeNext();
    return true;
  }

  /** Last words before the process exits: one synchronous attempt at what waits, errors ignored. */
  flushSync(): void {
    const text = this.pending.join('');
    this.pending = [];
    this.pendingBytes = 0;
    if (!text) return;
    try {
      fs.writeSync(this.fd, text);
    } catch {
      // nothing more can be done for these lines
    }
  }

  private writeNext(): void {
    if (this.pending.length === 0) {
      this.writing = false;
      return;
    }
    this.writing = true;
    const lines = this.pending.length;
    const buffer = Buffer.from(this.pending.join(''));
    this.pending = [];
    this.pendingBytes = 0;
    this.writeFrom(buffer, 0, lines);
  }

  private writeFrom(buffer: Buffer, offset: number, lines: number): void {
    this.writeFn(this.fd, buffer.subarray(offset), (error, written) => {
      if (error) {
        this.dropped += lines;
      } else if (offset + written < buffer.length) {
        // A pipe may take part of it; the rest follows before anything newer.
        this.writeFrom(buffer, offset + written, lines);
        return;
      } else if (this.dropped > 0) {
        this.pending.unshift(droppedNotice(this.dropped));
        this.pendingBytes += this.pending[0].length;
        this.dropped = 0;
      }
      this.writeNext();
    });
  }
}

function droppedNotice(count: number): string {
  const line = {
    level: 40,
    time: Date.now(),
    pid: process.pid,
    hostname: os.hostname(),
    droppedLines: count,
    msg: `${count} log ${count === 1 ? 'line' : 'lines'} could not be written and ${count === 1 ? 'was' : 'were'} dropped`,
  };
  return `${JSON.stringify(line)}\n`;
}

/**
 * pino options: JSON lines on standard output (the shell appends them to
 * companion.log) through a stream that drops what it cannot write. Anything
 * that may carry a secret is censored, the secret in a logged URL's query
 * (where the event stream's secret travels) included.
 */
export function loggerOptions(
  level = process.env.QUORVANE_LOG_LEVEL || 'info',
  stream: DroppingLogStream = new DroppingLogStream(),
): FastifyServerOptions['logger'] {
  return {
    level,
    stream,
    // The event stream and the browser-mode page address carry the secret in their query.
    serializers: { req: serializeRequest },
    redact: {
      paths: [
        'req.headers.authorization',
        'req.headers.cookie',
        'req.headers["x-api-key"]',
        '*.token',
        '*.tunnelToken',
        '*.secret',
        '*.password',
        '*.apiKey',
        '*.headers.authorization',
        'env',
      ],
      censor: '[redacted]',
    },
  };
}
