import fs from 'node:fs';
import path from 'node:path';
import { openInsideSync } from '../files/inside-folder.js';

/** At most this much is read from one file per poll, so a huge backlog cannot stall the companion. */
const MAX_READ = 1024 * 1024;
/** A "line" longer than this is not a session record; it is dropped rather than kept in memory. */
const MAX_LINE = 16 * 1024 * 1024;

/**
 * Reads the lines appended to a file since the last call, never the whole
 * file again. A line still being written (no newline yet) waits for the next
 * call; a file that shrank (rewritten) is read again from its start.
 */
export class AppendedLines {
  readonly file: string;
  /** The folder the file must stay inside: it is never read through a link, nor when it is not a regular file. */
  private readonly root: string;
  private offset: number;
  private partial = '';

  constructor(options: { file: string; root?: string; fromEnd?: boolean }) {
    this.file = options.file;
    this.root = options.root ?? path.dirname(options.file);
    this.offset = options.fromEnd ? this.sizeNow() : 0;
  }

  /** The complete new lines, or none when the file did not grow. Throws when the file cannot be read safely. */
  read(): string[] {
    const { fd, size } = openInsideSync(this.root, path.relative(this.root, this.file));
    try {
      if (size < this.offset) {
        this.offset = 0;
        this.partial = '';
      }
      if (size === this.offset) return [];
      const length = Math.min(size - this.offset, MAX_READ);
      const buffer = Buffer.alloc(length);
      const got = fs.readSync(fd, buffer, 0, length, this.offset);
      this.offset += got;
      return this.lines(buffer.subarray(0, got));
    } finally {
      fs.closeSync(fd);
    }
  }

  private lines(chunk: Buffer): string[] {
    // Lines are split on the newline byte, so a multi-byte character cut at the
    // read boundary is rejoined before it is decoded.
    const text = this.partial + chunk.toString('latin1');
    const lines = text.split('\n');
    this.partial = lines.pop() ?? '';
    if (this.partial.length > MAX_LINE) this.partial = '';
    return lines.filter((line) => line.trim() !== '').map((line) => Buffer.from(line, 'latin1').toString('utf8'));
  }

  private sizeNow(): number {
    try {
      const { fd, size } = openInsideSync(this.root, path.relative(this.root, this.file));
      fs.closeSync(fd);
      return size;
    } catch {
      return 0;
    }
  }
}
