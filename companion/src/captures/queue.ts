import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { EventEmitter } from 'node:events';
import type { CaptureKind, CaptureRecord, PendingCapture } from '@tellaro/protocol/captures';
import type { Db } from '../db/database.js';
import { HttpError } from '../http/errors.js';

const EXTENSIONS: Record<string, string> = { 'image/png': 'png', 'image/webp': 'webp', 'video/webm': 'webm' };

/** Splits a base64 data URL of one of the capture media types; null when it is not one. */
export function parseDataUrl(dataUrl: string): { mediaType: string; data: Buffer } | null {
  const comma = dataUrl.indexOf(',');
  if (!dataUrl.startsWith('data:') || comma < 0) return null;
  const header = dataUrl.slice(5, comma).split(';').map((part) => part.trim().toLowerCase());
  const mediaType = header[0];
  if (!EXTENSIONS[mediaType] || !header.includes('base64')) return null;
  const payload = dataUrl.slice(comma + 1);
  if (!/^[A-Za-z0-9+/\r\n]*={0,2}\s*$/.test(payload)) return null;
  return { mediaType, data: Buffer.from(payload, 'base64') };
}

interface CaptureRow {
  id: string;
  kind: CaptureKind;
  options_json: string;
  status: CaptureRecord['status'];
  path: string | null;
  error: string | null;
  metadata_json: string | null;
  created_at: string;
  finished_at: string | null;
}

function fromRow(row: CaptureRow): CaptureRecord {
  return {
    id: row.id,
    kind: row.kind,
    options: JSON.parse(row.options_json),
    status: row.status,
    path: row.path,
    error: row.error,
    metadata: row.metadata_json ? JSON.parse(row.metadata_json) : null,
    createdAt: row.created_at,
    finishedAt: row.finished_at,
  };
}

/**
 * Capture requests for the office view: listed while pending, saved under the
 * data folder when the view posts the result, closed by a failure.
 */
export class CaptureQueue {
  private readonly settled = new EventEmitter();
  readonly folder: string;

  private readonly db: Db;

  constructor(options: { db: Db; dataDir: string }) {
    this.db = options.db;
    this.folder = path.join(options.dataDir, 'captures');
    // One listener per waiting request; each is removed when its wait ends.
    this.settled.setMaxListeners(0);
  }

  request(kind: CaptureKind, options: Record<string, unknown> = {}): CaptureRecord {
    const id = randomUUID();
    this.db
      .prepare(`INSERT INTO captures (id, kind, options_json, status, created_at) VALUES (?, ?, ?, 'pending', ?)`)
      .run(id, kind, JSON.stringify(options), new Date().toISOString());
    return this.get(id)!;
  }

  get(id: string): CaptureRecord | undefined {
    const row = this.db.prepare('SELECT * FROM captures WHERE id = ?').get(id) as CaptureRow | undefined;
    return row ? fromRow(row) : undefined;
  }

  pending(): PendingCapture[] {
    return this.db
      .prepare(`SELECT * FROM captures WHERE status = 'pending' ORDER BY created_at, rowid`)
      .all()
      .map((row) => fromRow(row as CaptureRow))
      .map(({ id, kind, options }) => ({ id, kind, options }));
  }

  complete(id: string, dataUrl: string, metadata: Record<string, unknown> | undefined): CaptureRecord {
    this.pendingOrThrow(id);
    const parsed = parseDataUrl(dataUrl);
    if (!parsed) throw new HttpError(400, 'The capture must be a base64 data URL of a PNG or WebP image or a WebM video.');
    fs.mkdirSync(this.folder, { recursive: true });
    const file = path.join(this.folder, `${id}.${EXTENSIONS[parsed.mediaType]}`);
    fs.writeFileSync(file, parsed.data);
    this.db
      .prepare(`UPDATE captures SET status = 'completed', path = ?, metadata_json = ?, finished_at = ? WHERE id = ?`)
      .run(file, JSON.stringify({ ...(metadata ?? {}), mediaType: parsed.mediaType, bytes: parsed.data.length }), new Date().toISOString(), id);
    this.settled.emit(id);
    return this.get(id)!;
  }

  fail(id: string, message: string): CaptureRecord {
    this.pendingOrThrow(id);
    this.db
      .prepare(`UPDATE captures SET status = 'failed', error = ?, finished_at = ? WHERE id = ?`)
      .run(message, new Date().toISOString(), id);
    this.settled.emit(id);
    return this.get(id)!;
  }

  /** The record once it is no longer pending, or as it stands after `timeoutMs`. */
  async waitFor(id: string, timeoutMs: number): Promise<CaptureRecord | undefined> {
    const current = this.get(id);
    if (!current || current.status !== 'pending' || timeoutMs <= 0) return current;
    await new Promise<void>((resolve) => {
      const done = () => {
        clearTimeout(timer);
        this.settled.off(id, done);
        resolve();
      };
      const timer = setTimeout(done, timeoutMs);
      this.settled.on(id, done);
    });
    return this.get(id);
  }

  /** How many waits are in progress for this request (none once they ended). */
  waiting(id: string): number {
    return this.settled.listenerCount(id);
  }

  close(): void {
    this.settled.removeAllListeners();
  }

  private pendingOrThrow(id: string): CaptureRecord {
    const record = this.get(id);
    if (!record) throw new HttpError(404, `There is no capture request ${id}.`);
    if (record.status !== 'pending') throw new HttpError(409, `Capture request ${id} has already ${record.status === 'completed' ? 'been fulfilled' : 'failed'}.`);
    return record;
  }
}
