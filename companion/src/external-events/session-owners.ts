import { createHash } from 'node:crypto';
import type { Db } from '../db/database.js';

/** Sessions one credential holds at most; its oldest go first, never another credential's. */
export const SESSIONS_PER_CREDENTIAL = 10_000;

/** A session id may be as long as an event; its digest keeps every row small. */
const keyOf = (sessionId: string) => createHash('sha256').update(sessionId, 'utf8').digest();

/**
 * Outside sessions and the credential each belongs to. A session is the
 * first credential's that names it, and stays so after that credential is
 * revoked: no other tool may continue, complete or fail it.
 */
export class SessionOwners {
  private readonly claimStatement;
  private readonly ownerStatement;
  private readonly trimStatement;
  private readonly perCredential: number;
  private readonly claimNew: (key: Buffer, credentialId: string) => void;

  constructor(options: { db: Db; perCredential?: number }) {
    const { db } = options;
    this.perCredential = options.perCredential ?? SESSIONS_PER_CREDENTIAL;
    this.claimStatement = db.prepare(
      'INSERT INTO external_sessions (session_digest, credential_id, claimed_at) VALUES (?, ?, ?) ON CONFLICT (session_digest) DO NOTHING',
    );
    this.ownerStatement = db.prepare('SELECT credential_id FROM external_sessions WHERE session_digest = ?').pluck();
    // The index on credential_id orders each credential's rows by rowid: the newest are skipped, not sorted.
    this.trimStatement = db.prepare(
      `DELETE FROM external_sessions WHERE rowid IN
         (SELECT rowid FROM external_sessions WHERE credential_id = @credentialId ORDER BY rowid DESC LIMIT -1 OFFSET @keep)`,
    );
    this.claimNew = db.transaction((key: Buffer, credentialId: string) => {
      this.claimStatement.run(key, credentialId, new Date().toISOString());
      this.trimStatement.run({ credentialId, keep: this.perCredential });
    });
  }

  /** Claims a session that is nobody's for this credential; false when another credential holds it. */
  claim(sessionId: string, credentialId: string): boolean {
    // Most events continue a known session: a read, no write.
    const key = keyOf(sessionId);
    const owner = this.ownerStatement.get(key) as string | undefined;
    if (owner !== undefined) return owner === credentialId;
    this.claimNew(key, credentialId);
    return true;
  }
}
