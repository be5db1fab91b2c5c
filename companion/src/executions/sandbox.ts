import { capabilityWrites } from '@tellaro/protocol/capabilities';
import type { SandboxMode } from '@tellaro/protocol/execution-events';

/**
 * A task may write in its workspace only when its capability is one that
 * writes; reading, reviewing and any capability we do not know run read-only.
 */
export function sandboxFor(capability: string | undefined): SandboxMode {
  return capabilityWrites(capability) ? 'workspace-write' : 'read-only';
}
