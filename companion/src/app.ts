import type { AddressInfo } from 'node:net';
import Fastify, { type FastifyServerOptions } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import type { CompanionConfig } from './config.js';
import type { Db } from './db/database.js';
import type { CompanionServer } from './http/companion-server.js';
import { installErrorHandling } from './http/errors.js';
import { installOriginGuard } from './http/origin-guard.js';
import { installOfficeStatic } from './http/office-static.js';
import { loggerOptions } from './logging.js';
import { OfficeEventHub } from './office-events/hub.js';
import { officeEventRoutes } from './office-events/routes.js';
import { tunnelRoutes } from './tunnel/routes.js';
import { ExecutionService } from './executions/service.js';
import { executionRoutes } from './executions/routes.js';
import { CaptureQueue } from './captures/queue.js';
import { captureRoutes } from './captures/routes.js';
import { pickerRoutes, type PickerDeps } from './pickers/routes.js';

export interface AppDeps {
  config: CompanionConfig;
  db: Db;
  logger?: FastifyServerOptions['logger'];
  keepAliveMs?: number;
  pickers?: Partial<PickerDeps>;
}

export interface CompanionApp {
  app: CompanionServer;
  hub: OfficeEventHub;
  executions: ExecutionService;
  captures: CaptureQueue;
  port(): number;
}

/** Composition root of the HTTP side: wires every concern into one Fastify instance. */
export function buildApp(deps: AppDeps): CompanionApp {
  const app = Fastify({
    logger: deps.logger === undefined ? loggerOptions() : deps.logger,
    bodyLimit: 1024 * 1024,
    forceCloseConnections: true,
  }).withTypeProvider<TypeBoxTypeProvider>();
  const port = () => (app.server.address() as AddressInfo | null)?.port ?? deps.config.port;
  const hub = new OfficeEventHub({ keepAliveMs: deps.keepAliveMs });
  const executions = new ExecutionService({ config: deps.config, db: deps.db, log: app.log });
  const captures = new CaptureQueue({ db: deps.db, dataDir: deps.config.dataDir });

  installOriginGuard(app, port);
  const office = installOfficeStatic(app, deps.config.officeDir);
  installErrorHandling(app, { notFoundFallback: office.navigationFallback });
  officeEventRoutes(app, hub);
  executionRoutes(app, executions);
  captureRoutes(app, captures);
  pickerRoutes(app, deps.pickers);
  tunnelRoutes(app);

  app.addHook('onClose', async () => {
    hub.close();
    await executions.shutdown();
    captures.close();
  });
  return { app, hub, executions, captures, port };
}
