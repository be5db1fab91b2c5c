import { ROUTES } from '@tellaro/protocol/paths';
import {
  CreateToolCredentialBody,
  RevokeToolCredentialBody,
  type CreatedToolCredential,
  type ToolCredentialList,
} from '@tellaro/protocol/tunnel';
import type { CompanionServer } from '../http/companion-server.js';
import { HttpError } from '../http/errors.js';
import type { CredentialStore } from './credential-store.js';

export function toolCredentialRoutes(app: CompanionServer, deps: { credentials: CredentialStore; revoked(id: string): void }): void {
  const { credentials } = deps;
  app.get(ROUTES.toolCredentials, async () => ({ connections: credentials.list() }) satisfies ToolCredentialList);

  app.post(ROUTES.toolCredentials, { schema: { body: CreateToolCredentialBody } }, async (request, reply) => {
    const created = credentials.create(request.body);
    request.log.info({ credential: created.connection.id, workerIds: created.connection.workerIds }, 'tool credential created');
    return reply.code(201).send(created satisfies CreatedToolCredential);
  });

  app.post(ROUTES.toolCredentialRevoke, { schema: { body: RevokeToolCredentialBody } }, async (request) => {
    if (!credentials.revoke(request.body.id)) throw new HttpError(404, `There is no tool credential "${request.body.id}".`);
    deps.revoked(request.body.id);
    request.log.info({ credential: request.body.id }, 'tool credential revoked');
    return { connections: credentials.list() } satisfies ToolCredentialList;
  });
}
