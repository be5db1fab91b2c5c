import { ROUTES } from '@tellaro/protocol/paths';
import { TunnelConfigureBody, type TunnelStatus, type TunnelStopReply } from '@tellaro/protocol/tunnel';
import type { CompanionServer } from '../http/companion-server.js';
import type { TunnelSupervisor } from './tunnel-supervisor.js';

export interface TunnelRouteDeps {
  supervisor: TunnelSupervisor;
  /** Checks the local event receiver; a sentence when it is not ready. */
  probeReceiver(): Promise<string | undefined>;
}

export function tunnelRoutes(app: CompanionServer, deps: TunnelRouteDeps): void {
  const { supervisor } = deps;

  // The shell sends this on quit and ignores the answer; it must always
  // succeed, also when no tunnel ever ran.
  app.post(ROUTES.tunnelStop, async () => {
    await supervisor.stopForShell().catch(() => {});
    return { ok: true, running: false } satisfies TunnelStopReply;
  });

  app.get(ROUTES.tunnelStatus, async () => supervisor.status() satisfies TunnelStatus);
  app.post(ROUTES.tunnelConfigure, { schema: { body: TunnelConfigureBody } }, async (request) => supervisor.configure(request.body));
  app.post(ROUTES.tunnelPause, async () => supervisor.pause());
  app.post(ROUTES.tunnelResume, async () => supervisor.resume());

  // The view reads the status from the answer whatever its code.
  app.get(ROUTES.tunnelTest, async (_request, reply) => {
    const problem = await deps.probeReceiver();
    const status: TunnelStatus = { ...supervisor.status(), localIngressReady: problem === undefined };
    if (problem) status.error = problem;
    return reply.code(problem ? 503 : 200).send(status);
  });
}
