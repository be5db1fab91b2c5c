import type { FastifyInstance } from 'fastify';

/**
 * The shell sends the stop request on quit and ignores the answer; it must
 * always succeed, also when no tunnel ever ran.
 */
export function tunnelRoutes(app: FastifyInstance, stopTunnel: () => Promise<void> = async () => {}): void {
  app.post('/local-api/tunnel/stop', async () => {
    await stopTunnel().catch(() => {});
    return { ok: true, running: false };
  });
}
