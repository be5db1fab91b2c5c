import fs from 'node:fs';
import type { AddressInfo } from 'node:net';
import Fastify, { type FastifyServerOptions } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import type { CompanionConfig } from './config.js';
import type { Db } from './db/database.js';
import type { CompanionServer } from './http/companion-server.js';
import { exactBodyValidation } from './http/body-validation.js';
import { installErrorHandling } from './http/errors.js';
import { lazyValidation } from './http/lazy-validation.js';
import { installJsonBodyParser } from './http/json-body.js';
import { installOriginGuard } from './http/origin-guard.js';
import { installSecretCheck } from './http/secret-check.js';
import { installOfficeStatic } from './http/office-static.js';
import { withDefaults, type CompanionLimits } from './limits.js';
import { loggerOptions } from './logging.js';
import { OfficeEventHub } from './office-events/hub.js';
import { officeEventRoutes } from './office-events/routes.js';
import { tunnelRoutes } from './tunnel/routes.js';
import { TunnelSupervisor, type TunnelBackoff } from './tunnel/tunnel-supervisor.js';
import { CredentialStore } from './external-events/credential-store.js';
import { EventReceiver } from './external-events/receiver.js';
import { probeReceiver } from './external-events/receiver-probe.js';
import { SessionOwners } from './external-events/session-owners.js';
import { toolCredentialRoutes } from './external-events/routes.js';
import { ExecutionService } from './executions/service.js';
import { executionRoutes } from './executions/routes.js';
import { CaptureQueue } from './captures/queue.js';
import { captureRoutes } from './captures/routes.js';
import { CodexAccount } from './codex/account.js';
import { codexAccountRoutes } from './codex/account-routes.js';
import { launchDetached } from './pickers/desktop.js';
import { pickerRoutes, type PickerDeps } from './pickers/routes.js';
import { statusRoutes } from './status/routes.js';
import { WorkstationSoftware } from './tools/workstation-software.js';
import { CampaignStore } from './campaigns/store.js';
import { campaignRoutes } from './campaigns/routes.js';
import { importMilestones } from './campaigns/import-folder.js';
import { CampaignEngine } from './campaigns/engine.js';
import { CampaignDelivery } from './campaigns/delivery.js';
import { DEFAULT_WEBHOOK_TIMING, type WebhookTiming } from './connectors/webhook-sender.js';
import { ConnectorStore } from './connectors/store.js';
import { removeTokenLeftovers } from './local-api-token.js';
import { TunnelSettingsFile } from './tunnel/tunnel-settings.js';
import { connectorRoutes } from './connectors/routes.js';
import { ManagedOffice } from './office-commands/managed-office.js';
import { officeCommandRoutes } from './office-commands/routes.js';
import { SharedOfficeMcp } from './office-mcp/shared-server.js';
import { RateLimitBook } from './codex-usage/rate-limits.js';
import { codexUsageRoutes } from './codex-usage/routes.js';
import { officeThreadConfig } from './office-mcp/thread-config.js';

export interface AppDeps {
  config: CompanionConfig;
  db: Db;
  logger?: FastifyServerOptions['logger'];
  keepAliveMs?: number;
  pickers?: Partial<PickerDeps>;
  /** Sentences for the office to show once, besides those the shell passed in the config. */
  notices?: string[];
  /** Bounds on what the companion takes on at once; tests lower them. */
  limits?: Partial<CompanionLimits>;
  /** Benchmarks only: false serves /local-api without the app's secret, to measure what the check costs. */
  requireSecret?: boolean;
  /** The environment of the programs the companion runs itself (git, gh) and of its Codex configuration look-ups. */
  env?: NodeJS.ProcessEnv;
  /** How long a "gh auth status" answer is reused; tests set 0. */
  githubCacheMs?: number;
  /** How long a repository's lane setup script may run; tests shorten it. */
  gitSetupTimeoutMs?: number;
  /** Webhook time-out and retry waits; tests shorten them. */
  webhookTiming?: WebhookTiming;
  /** Restart waits of the tunnel client; tests shorten them. */
  tunnelBackoff?: Partial<TunnelBackoff>;
}

export interface CompanionApp {
  app: CompanionServer;
  hub: OfficeEventHub;
  executions: ExecutionService;
  captures: CaptureQueue;
  software: WorkstationSoftware;
  campaigns: CampaignStore;
  campaignEngine: CampaignEngine;
  managedOffice: ManagedOffice;
  /** The listener for outside tools' events; the server entry (or a test) makes it listen. */
  receiver: EventReceiver;
  credentials: CredentialStore;
  tunnel: TunnelSupervisor;
  port(): number;
}

/** Composition root of the HTTP side: wires every concern into one Fastify instance. */
export function buildApp(deps: AppDeps): CompanionApp {
  const app = Fastify({
    logger: deps.logger === undefined ? loggerOptions() : deps.logger,
    bodyLimit: 1024 * 1024,
    forceCloseConnections: true,
    schemaController: lazyValidation(exactBodyValidation()),
  }).withTypeProvider<TypeBoxTypeProvider>();
  installJsonBodyParser(app);
  const port = () => (app.server.address() as AddressInfo | null)?.port ?? deps.config.port;
  const limits = withDefaults(deps.limits);
  const hub = new OfficeEventHub({ keepAliveMs: deps.keepAliveMs, maxListeners: limits.eventListeners });
  const software = new WorkstationSoftware({
    db: deps.db,
    dataDir: deps.config.dataDir,
    env: deps.env ?? process.env,
    githubCacheMs: deps.githubCacheMs,
    setupTimeoutMs: deps.gitSetupTimeoutMs,
  });
  const officeMcp = new SharedOfficeMcp({ baseUrl: () => `http://127.0.0.1:${port()}`, secret: deps.config.localApiToken });
  // Without the relay (a companion run from its sources) threads keep the installer's server process.
  const relay = fs.existsSync(deps.config.mcpRelayEntrypoint) ? deps.config.mcpRelayEntrypoint : null;
  const rateLimits = new RateLimitBook();
  const executions = new ExecutionService({
    config: deps.config,
    db: deps.db,
    log: app.log,
    maxRunning: limits.runningExecutions,
    taskTools: (workspace, workerId) => software.tools.forTask(workspace, workerId),
    officeThreadConfig: async (workspace) =>
      relay ? officeThreadConfig({ relay, port: await officeMcp.port(), workspace, ticket: officeMcp.issueTicket() }) : {},
    onRateLimits: (snapshot) => rateLimits.update(snapshot),
  });
  const captures = new CaptureQueue({ db: deps.db, dataDir: deps.config.dataDir, limits });
  const campaigns = new CampaignStore({ db: deps.db });
  // Their Codex runs ended with the last companion (the execution service ends what it left running).
  try {
    const interrupted = campaigns.interruptRunning();
    if (interrupted) app.log.warn({ operations: interrupted }, 'campaign operations cut off by the last companion marked failed');
  } catch (error) {
    // A data folder that refuses writes is reported on each request; the companion still serves.
    app.log.error({ err: error }, 'could not mark the campaign runs cut off by the last companion as failed');
  }
  const managedOffice = new ManagedOffice({ db: deps.db });
  try {
    managedOffice.runtimes.forgetEarlier();
  } catch (error) {
    app.log.error({ err: error }, 'could not mark the runtimes of the last companion as gone');
  }

  installOriginGuard(app, port);
  if (deps.requireSecret !== false) installSecretCheck(app, deps.config.localApiToken);
  const office = installOfficeStatic(app, deps.config.officeDir);
  installErrorHandling(app, { notFoundFallback: office.navigationFallback });
  officeEventRoutes(app, hub);
  const codexAccount = new CodexAccount({
    entrypoint: deps.config.codexEntrypoint,
    env: deps.env ?? process.env,
    openUrl: (url) => launchDetached(deps.pickers?.xdgOpen ?? 'xdg-open', [url], deps.pickers?.env ?? deps.env ?? process.env, 'web browser'),
  });
  executionRoutes(app, executions);
  codexUsageRoutes(app, rateLimits);
  codexAccountRoutes(app, codexAccount);
  captureRoutes(app, captures, limits);
  const connectors = new ConnectorStore({ db: deps.db, dataDir: deps.config.dataDir });
  // Copies of secrets that a crash or a full disk left in temporary files go before anything is saved again.
  try {
    const removed = [...removeTokenLeftovers(deps.config.dataDir), ...connectors.removeLeftovers(), ...new TunnelSettingsFile({ dataDir: deps.config.dataDir }).removeLeftovers()];
    if (removed.length) app.log.warn({ files: removed.length }, 'removed leftover temporary secret files');
  } catch (error) {
    app.log.error({ err: error }, 'could not remove leftover temporary secret files');
  }
  const delivery = new CampaignDelivery({ db: deps.db, store: campaigns, connectors, log: app.log, timing: deps.webhookTiming ?? DEFAULT_WEBHOOK_TIMING });
  const campaignEngine = new CampaignEngine({ store: campaigns, executions, log: app.log, deliverApproved: (id) => delivery.deliverApproved(id) });
  campaignRoutes(app, {
    store: campaigns,
    engine: campaignEngine,
    delivery,
    importMilestones: () => importMilestones({ db: deps.db, dataDir: deps.config.dataDir }),
  });
  connectorRoutes(app, connectors);
  pickerRoutes(app, deps.pickers);
  const credentials = new CredentialStore({ db: deps.db });
  const receiver = new EventReceiver({
    hub,
    credentials,
    sessions: new SessionOwners({ db: deps.db }),
    rateLimit: { burst: limits.externalEventBurst, perSecond: limits.externalEventsPerSecond },
    log: app.log,
  });
  const tunnel = new TunnelSupervisor({
    entrypoint: deps.config.cloudflaredEntrypoint,
    dataDir: deps.config.dataDir,
    receiverPort: () => receiver.port(),
    log: app.log,
    backoff: deps.tunnelBackoff,
    env: deps.env ?? process.env,
  });
  tunnelRoutes(app, {
    supervisor: tunnel,
    probeReceiver: async () => receiver.problem() ?? (await probeReceiver(receiver.port())),
  });
  toolCredentialRoutes(app, { credentials, revoked: (id) => receiver.forget(id) });
  software.routes(app);
  statusRoutes(app, {
    notices: [...(deps.config.startupNotices ?? []), ...(deps.notices ?? [])],
    secret: deps.config.localApiToken,
    workspace: deps.config.workspace,
  });
  officeCommandRoutes(app, managedOffice);

  app.addHook('onClose', async () => {
    await codexAccount.close();
    await tunnel.close();
    await receiver.close();
    hub.close();
    await executions.shutdown();
    await officeMcp.close();
    // Runs cut off by the shutdown are filed (as interrupted) before the database closes.
    await campaignEngine.idle();
    captures.close();
    software.close();
  });
  return { app, hub, executions, captures, software, campaigns, campaignEngine, managedOffice, receiver, credentials, tunnel, port };
}
