import { ROUTES } from '@tellaro/protocol/paths';
import fs from 'node:fs';
import { DefaultWorkspaceReply, HealthReply, NoticesReply } from '@tellaro/protocol/status';
import type { CompanionServer } from '../http/companion-server.js';

/**
 * The watchdog's probe and the start-up notices. The probe comes every few
 * seconds, so its requests are kept out of the log.
 */
export function statusRoutes(app: CompanionServer, notices: readonly string[], workspace: string): void {
  app.get(ROUTES.health, { logLevel: 'silent', schema: { response: { 200: HealthReply } } }, async () => ({ ok: true }) satisfies HealthReply);

  app.get(ROUTES.notices, { schema: { response: { 200: NoticesReply } } }, async () => ({
    notices: notices.map((message) => ({ message })),
  }) satisfies NoticesReply);

  app.get(ROUTES.defaultWorkspace, { schema: { response: { 200: DefaultWorkspaceReply } } }, async () => {
    // Offered as a value the user can run with, so it exists by the time it is used.
    fs.mkdirSync(workspace, { recursive: true, mode: 0o700 });
    return { workspacePath: workspace } satisfies DefaultWorkspaceReply;
  });
}
