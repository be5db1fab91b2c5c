import {
  ManagedOfficeState,
  OfficeCommandApplied,
  OfficeCommandPlan,
  OfficeUndoBody,
  OfficeRosterReport,
  OfficeUndoReply,
  RuntimeReport,
} from '@tellaro/protocol/office-commands';
import { OkReply } from '@tellaro/protocol/common';
import { ROUTES } from '@tellaro/protocol/paths';
import { Type } from '@tellaro/protocol/type';
import type { CompanionServer } from '../http/companion-server.js';
import type { ManagedOffice } from './managed-office.js';

/** The managed office: plans in, undo, its state for the view's poll, and the runtimes that report to it. */
export function officeCommandRoutes(app: CompanionServer, office: ManagedOffice): void {
  app.post(
    ROUTES.officeCommands,
    { bodyLimit: 256 * 1024, schema: { body: OfficeCommandPlan, response: { 200: OfficeCommandApplied } } },
    async (request) => office.apply(request.body),
  );

  app.post(
    ROUTES.officeCommandsUndo,
    { bodyLimit: 4 * 1024, schema: { body: OfficeUndoBody, response: { 200: OfficeUndoReply } } },
    async () => office.undo(),
  );

  // The view polls this every 1.8 s: an unchanged state is a 304 from one small read, and is not logged.
  app.get(ROUTES.officeCommandsState, { logLevel: 'warn', schema: { response: { 200: ManagedOfficeState, 304: Type.Null() } } }, async (request, reply) => {
    const etag = office.etag();
    reply.header('etag', etag).header('cache-control', 'no-cache');
    if (request.headers['if-none-match'] === etag) return reply.code(304).send(null);
    return office.state();
  });

  app.post(
    ROUTES.officeRoster,
    { bodyLimit: 64 * 1024, schema: { body: OfficeRosterReport, response: { 200: OkReply } } },
    async (request) => {
      office.reportRoster(request.body);
      return { ok: true } satisfies OkReply;
    },
  );

  app.post(
    ROUTES.officeRuntimes,
    { bodyLimit: 16 * 1024, schema: { body: RuntimeReport, response: { 200: OkReply } } },
    async (request) => {
      office.runtimes.report(request.body);
      return { ok: true } satisfies OkReply;
    },
  );
}
