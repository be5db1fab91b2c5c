import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';
import type { ToolCredential } from '@tellaro/protocol/tunnel';
import { singleLine } from '@tellaro/protocol/single-line';
import type { Db } from '../db/database.js';
import { HttpError } from '../http/errors.js';

/** 32 random bytes, base64url: a token no one guesses, safe in a header and a shell line. */
const TOKEN_BYTES = 32;
const TOKEN_PREFIX = 'tlx_';
const ID_PATTERN = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
const WORKER_ID_PATTERN = /^[A-Za-z0-9][A-Za-z0-9_.-]*$/;

const digestOf = (token: string) => createHash('sha256').update(token, 'utf8').digest();

interface CredentialRow {
  id: string;
  name: string;
  worker_ids: string;
  token_digest: Buffer;
}

interface HeldCredential extends ToolCredential {
  digest: Buffer;
  allowed: ReadonlySet<string>;
}

/**
 * Credentials of the outside tools that post events. The database keeps a
 * digest of each token, never the token; the list in memory is replaced on
 * every change, so a revoked token fails from the very next request.
 */
export class CredentialStore {
  private readonly db: Db;
  private held: HeldCredential[] = [];

  constructor(options: { db: Db }) {
    this.db = options.db;
    this.reload();
  }

  list(): ToolCredential[] {
    return this.held.map(({ id, name, workerIds }) => ({ id, name, workerIds: [...workerIds] }));
  }

  /** Makes a credential and returns its token, which exists nowhere else from now on. */
  create(input: { id: string; name: string; workerIds: string[] }): { connection: ToolCredential; token: string } {
    const id = input.id.trim();
    const name = singleLine(input.name);
    if (!ID_PATTERN.test(id)) {
      throw new HttpError(400, 'A credential id is made of lower-case letters and digits, joined by single hyphens; name the tool with at least one letter or digit.');
    }
    if (!name) throw new HttpError(400, 'Name the tool this credential is for.');
    const workerIds = [...new Set(input.workerIds.map((w) => w.trim()))];
    if (workerIds.length === 0) throw new HttpError(400, 'Choose at least one worker this tool may show work for.');
    const badWorker = workerIds.find((w) => !WORKER_ID_PATTERN.test(w));
    if (badWorker !== undefined) throw new HttpError(400, `"${badWorker}" is not a worker id.`);
    if (this.held.some((c) => c.id === id)) {
      throw new HttpError(409, `A credential "${id}" exists already; revoke it first or choose another tool name.`);
    }
    const token = TOKEN_PREFIX + randomBytes(TOKEN_BYTES).toString('base64url');
    this.db
      .prepare('INSERT INTO tool_credentials (id, name, worker_ids, token_digest, created_at) VALUES (?, ?, ?, ?, ?)')
      .run(id, name, JSON.stringify(workerIds), digestOf(token), new Date().toISOString());
    this.reload();
    return { connection: { id, name, workerIds }, token };
  }

  /** Removes the credential; false when there was none with that id. */
  revoke(id: string): boolean {
    const removed = this.db.prepare('DELETE FROM tool_credentials WHERE id = ?').run(id).changes > 0;
    this.reload();
    return removed;
  }

  /**
   * The credential a presented token belongs to. Every held digest is
   * compared, in constant time, whatever matched earlier.
   */
  authenticate(presented: string): { id: string; allows(workerId: string): boolean } | undefined {
    const digest = digestOf(presented);
    let found: HeldCredential | undefined;
    for (const credential of this.held) {
      if (timingSafeEqual(credential.digest, digest)) found = credential;
    }
    if (!found) return undefined;
    const { id, allowed } = found;
    return { id, allows: (workerId) => allowed.has(workerId) };
  }

  private reload(): void {
    const rows = this.db.prepare('SELECT id, name, worker_ids, token_digest FROM tool_credentials ORDER BY created_at, rowid').all() as CredentialRow[];
    this.held = rows.map((row) => {
      const workerIds = JSON.parse(row.worker_ids) as string[];
      return { id: row.id, name: row.name, workerIds, digest: row.token_digest, allowed: new Set(workerIds) };
    });
  }
}
