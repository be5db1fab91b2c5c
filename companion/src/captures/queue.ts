import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { EventEmitter } from 'node:events';
import type { CaptureKind, CaptureRecord, PendingCapture } from '@tellaro/protocol/captures';
import type { Db } from '../db/database.js';
import { writeFilesInside } from '../files/inside-folder.js';
import { HttpError } from '../http/errors.js';
import { DEFAULT_LIMITS, type CompanionLimits } from '../limits.js';
import { pruneFolder } from './prune-folder.js';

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

type CaptureLimits = Pick<
  CompanionLimits,
  'pendingCaptures' | 'captureRequestTtlMs' | 'captureFolderBytes' | 'captureFolderFiles'
>;

export interface CaptureQueueOptions {
  db: Db;
  dataDir: string;
  limits?: CaptureLimits;
}

function minutes(ms: number): string {
  const value = Math.round((ms / 60_000) * 10) / 10;
  return value === 1 ? '1 minute' : `${value} minutes`;
}

/**
 * Capture requests for the office view: listed while pending, saved under the
 * data folder when the view posts the result, closed by a failure. A request
 * no view answers in time fails, and the folder keeps only the newest captures.
 */
export class CaptureQueue {
  private readonly settled = new EventEmitter();
  readonly folder: string;

  private readonly db: Db;
  private readonly limits: CaptureLimits;

  constructor(options: CaptureQueueOptions) {
    this.db = options.db;
    this.limits = options.limits ?? DEFAULT_LIMITS;
    this.folder = path.join(options.dataDir, 'captures');
    // One listener per waiting request; each is removed when its wait ends.
    this.settled.setMaxListeners(0);
  }

  request(kind: CaptureKind, options: Record<string, unknown> = {}): CaptureRecord {
    this.expireStale();
    const waiting = (this.db.prepare(`SELECT COUNT(*) AS n FROM captures WHERE status = 'pending'`).get() as { n: number }).n;
    if (waiting >= this.limits.pendingCaptures) {
      throw new HttpError(
        429,
        `${waiting} capture requests are already waiting for the office view, the most it takes; wait for them to finish (is Tellaro open?).`,
      );
    }
    const id = randomUUID();
    this.db
      .prepare(`INSERT INTO captures (id, kind, options_json, status, created_at) VALUES (?, ?, ?, 'pending', ?)`)
      .run(id, kind, JSON.stringify(options), new Date().toISOString());
    return this.get(id)!;
  }

  get(id: string): CaptureRecord | undefined {
    this.expireStale();
    const row = this.db.prepare('SELECT * FROM captures WHERE id = ?').get(id) as CaptureRow | undefined;
    return row ? fromRow(row) : undefined;
  }

  pending(): PendingCapture[] {
    this.expireStale();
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
    const name = `${id}.${EXTENSIONS[parsed.mediaType]}`;
    const file = path.join(this.folder, name);
    writeFilesInside(this.folder, [{ path: name, content: parsed.data }]);
    this.db
      .prepare(`UPDATE captures SET status = 'completed', path = ?, metadata_json = ?, finished_at = ? WHERE id = ?`)
      .run(file, JSON.stringify({ ...(metadata ?? {}), mediaType: parsed.mediaType, bytes: parsed.data.length }), new Date().toISOString(), id);
    this.settled.emit(id);
    // Recordings run to tens of megabytes: keep the newest within the folder's bounds, this one always.
    pruneFolder({ folder: this.folder, keep: file, maxBytes: this.limits.captureFolderBytes, maxFiles: this.limits.captureFolderFiles });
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
    // Wake no later than the request expires, so the waiter learns of it then.
    const expiresIn = Date.parse(current.createdAt) + this.limits.captureRequestTtlMs - Date.now();
    timeoutMs = Math.min(timeoutMs, Math.max(expiresIn + 1, 0));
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

  /** Fails every request that waited longer than the limit, waking whoever waits for it. */
  private expireStale(): void {
    const cutoff = new Date(Date.now() - this.limits.captureRequestTtlMs).toISOString();
    const stale = this.db
      .prepare(`SELECT id FROM captures WHERE status = 'pending' AND created_at <= ?`)
      .all(cutoff) as Array<{ id: string }>;
    if (stale.length === 0) return;
    const message = `No office view answered this capture request within ${minutes(this.limits.captureRequestTtlMs)}; is Tellaro open?`;
    const update = this.db.prepare(`UPDATE captures SET status = 'failed', error = ?, finished_at = ? WHERE id = ? AND status = 'pending'`);
    const now = new Date().toISOString();
    for (const { id } of stale) update.run(message, now, id);
    for (const { id } of stale) this.settled.emit(id);
  }

  private pendingOrThrow(id: string): CaptureRecord {
    const record = this.get(id);
    if (!record) throw new HttpError(404, `There is no capture request ${id}.`);
    if (record.status !== 'pending') throw new HttpError(409, `Capture request ${id} has already ${record.status === 'completed' ? 'been fulfilled' : 'failed'}.`);
    return record;
  }
}
