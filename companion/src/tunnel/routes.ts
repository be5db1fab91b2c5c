import { ROUTES } from '@tellaro/protocol/paths';
import { TunnelStopReply } from '@tellaro/protocol/tunnel';
import type { CompanionServer } from '../http/companion-server.js';

/**
 * The shell sends the stop request on quit and ignores the answer; it must
 * always succeed, also when no tunnel ever ran.
 */
export function tunnelRoutes(app: CompanionServer, stopTunnel: () => Promise<void> = async () => {}): void {
  app.post(ROUTES.tunnelStop, { schema: { response: { 200: TunnelStopReply } } }, async () => {
    await stopTunnel().catch(() => {});
    return { ok: true, running: false } as const;
  });
}
