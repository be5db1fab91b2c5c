import { ROUTES } from '@tellaro/protocol/paths';
import type { TunnelStopReply } from '@tellaro/protocol/tunnel';
import type { CompanionServer } from '../http/companion-server.js';

/**
 * The shell sends the stop request on quit and ignores the answer; it must
 * always succeed, also when no tunnel ever ran.
 */
export function tunnelRoutes(app: CompanionServer, stopTunnel: () => Promise<void> = async () => {}): void {
  app.post(ROUTES.tunnelStop, async () => {
    await stopTunnel().catch(() => {});
    return { ok: true, running: false } satisfies TunnelStopReply;
  });
}
