import { createHmac } from 'node:crypto';
import { COMPANION_PROOF_LABEL } from '@tellaro/protocol/status';

/** What only a holder of the secret can answer to the shell's nonce; the shell computes the same. */
export function companionProof(secret: string, nonce: string): string {
  return createHmac('sha256', secret).update(COMPANION_PROOF_LABEL + nonce, 'utf8').digest('hex');
}
