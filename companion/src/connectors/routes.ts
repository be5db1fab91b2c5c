import { WebhookConnectorBody, type WebhookTestReply } from '@tellaro/protocol/campaigns';
import type { OkReply } from '@tellaro/protocol/common';
import { ROUTES } from '@tellaro/protocol/paths';
import type { CompanionServer } from '../http/companion-server.js';
import type { ConnectorStore } from './store.js';
import { checkConnector } from './webhook-checks.js';

export function connectorRoutes(app: CompanionServer, store: ConnectorStore): void {
  const options = { bodyLimit: 64 * 1024, schema: { body: WebhookConnectorBody } };

  // The safe test contacts nothing: it only checks and renders.
  app.post(ROUTES.webhookConnectorTest, options, async (request) => checkConnector(request.body) satisfies WebhookTestReply);

  app.post(ROUTES.webhookConnectors, options, async (request) => {
    store.save(request.body);
    return { ok: true } satisfies OkReply;
  });
}
