import type { Db } from '../db/database.js';

/** Sessions one credential holds at most; its oldest go first, never another credential's. */
export const SESSIONS_PER_CREDENTIAL = 10_000;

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

  constructor(options: { db: Db; perCredential?: number }) {
    const { db } = options;
    this.perCredential = options.perCredential ?? SESSIONS_PER_CREDENTIAL;
    this.claimStatement = db.prepare(
      'INSERT INTO external_sessions (session_id, credential_id, claimed_at) VALUES (?, ?, ?) ON CONFLICT (session_id) DO NOTHING',
    );
    this.ownerStatement = db.prepare('SELECT credential_id FROM external_sessions WHERE session_id = ?').pluck();
    this.trimStatement = db.prepare(
      `DELETE FROM external_sessions WHERE credential_id = @credentialId AND rowid NOT IN
         (SELECT rowid FROM external_sessions WHERE credential_id = @credentialId ORDER BY rowid DESC LIMIT @keep)`,
    );
  }

  /** Claims a session that is nobody's for this credential; false when another credential holds it. */
  claim(sessionId: string, credentialId: string): boolean {
    const inserted = this.claimStatement.run(sessionId, credentialId, new Date().toISOString()).changes > 0;
    if (inserted) {
      this.trimStatement.run({ credentialId, keep: this.perCredential });
      return true;
    }
    return this.ownerStatement.get(sessionId) === credentialId;
  }
}
