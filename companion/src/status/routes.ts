import { ROUTES } from '@tellaro/protocol/paths';
import fs from 'node:fs';
import { CompanionProofQuery, CompanionProofReply, DefaultWorkspaceReply, HealthReply, NoticesReply } from '@tellaro/protocol/status';
import type { CompanionServer } from '../http/companion-server.js';
import { companionProof } from './companion-proof.js';

export interface StatusRouteDeps {
  notices: readonly string[];
  /** The app's secret, which keys the answer to the shell's proof question. */
  secret: string;
  /** The default workspace, offered as a brief's target project. */
  workspace: string;
}

/**
 * The watchdog's probe, the shell's proof question and the start-up notices.
 * The probe and the proof come every few seconds, so their requests are kept
 * out of the log.
 */
export function statusRoutes(app: CompanionServer, deps: StatusRouteDeps): void {
  app.get(ROUTES.health, { logLevel: 'silent', schema: { response: { 200: HealthReply } } }, async () => ({ ok: true }) satisfies HealthReply);

  app.get(
    ROUTES.companionProof,
    { logLevel: 'silent', schema: { querystring: CompanionProofQuery, response: { 200: CompanionProofReply } } },
    async (request) => ({ proof: companionProof(deps.secret, request.query.nonce) }) satisfies CompanionProofReply,
  );

  app.get(ROUTES.notices, { schema: { response: { 200: NoticesReply } } }, async () => ({
    notices: deps.notices.map((message) => ({ message })),
  }) satisfies NoticesReply);

  app.get(ROUTES.defaultWorkspace, { schema: { response: { 200: DefaultWorkspaceReply } } }, async () => {
    // Offered as a value the user can run with, so it exists by the time it is used.
    fs.mkdirSync(deps.workspace, { recursive: true, mode: 0o700 });
    return { workspacePath: deps.workspace } satisfies DefaultWorkspaceReply;
  });
}
