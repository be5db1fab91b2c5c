import fs from 'node:fs';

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
  private offset: number;
  private partial = '';

  constructor(options: { file: string; fromEnd?: boolean }) {
    this.file = options.file;
    this.offset = options.fromEnd ? safeSize(options.file) : 0;
  }

  /** The complete new lines, or none when the file did not grow. */
  read(): string[] {
    const size = safeSize(this.file);
    if (size < this.offset) {
      this.offset = 0;
      this.partial = '';
    }
    if (size === this.offset) return [];
    const length = Math.min(size - this.offset, MAX_READ);
    const buffer = Buffer.alloc(length);
    const fd = fs.openSync(this.file, 'r');
    let got: number;
    try {
      got = fs.readSync(fd, buffer, 0, length, this.offset);
    } finally {
      fs.closeSync(fd);
    }
    this.offset += got;
    // Lines are split on the newline byte, so a multi-byte character cut at the
    // read boundary is rejoined before it is decoded.
    const text = this.partial + buffer.subarray(0, got).toString('latin1');
    const lines = text.split('\n');
    this.partial = lines.pop() ?? '';
    if (this.partial.length > MAX_LINE) this.partial = '';
    return lines.filter((line) => line.trim() !== '').map((line) => Buffer.from(line, 'latin1').toString('utf8'));
  }
}

function safeSize(file: string): number {
  try {
    return fs.statSync(file).size;
  } catch {
    return 0;
  }
}
