import { randomUUID } from 'node:crypto';
import type { FastifyBaseLogger } from 'fastify';
import type { DeliverReply, OperationStatus } from '@tellaro/protocol/campaigns';
import type { Db } from '../db/database.js';
import { HttpError } from '../http/errors.js';
import type { ConnectorStore } from '../connectors/store.js';
import { checkConnector } from '../connectors/webhook-checks.js';
import { outboundRequest, sendWebhook, type AttemptRecord, type WebhookTiming } from '../connectors/webhook-sender.js';
import type { CampaignStore } from './store.js';

/** Approval ends in "completed" (preserved as a milestone); "approved" is accepted as well. */
const APPROVED: readonly OperationStatus[] = ['approved', 'completed'];

export interface CampaignDeliveryOptions {
  db: Db;
  store: CampaignStore;
  connectors: ConnectorStore;
  log: FastifyBaseLogger;
  timing: WebhookTiming;
}

/**
 * Hands an operation's result to the connected webhook. A test only checks
 * and renders; a send goes out only for an approved result (automatic
 * delivery also needs the campaign to allow it). Every attempt is recorded.
 */
export class CampaignDelivery {
  constructor(private readonly options: CampaignDeliveryOptions) {}

  async deliver(operationId: string, dryRun: boolean): Promise<DeliverReply> {
    const { store, connectors, log } = this.options;
    const operation = store.operation(operationId);
    if (!operation) throw new HttpError(404, `There is no campaign operation ${operationId}.`);
    if (!dryRun) {
      if (!APPROVED.includes(operation.status)) {
        throw new HttpError(403, 'This result is not approved; approve it before sending it through the webhook.');
      }
    }
    if (operation.result === undefined) throw new HttpError(409, 'This operation has no result to deliver yet.');
    const connector = connectors.current();
    if (!connector) throw new HttpError(409, 'No webhook is connected; connect one before testing or sending.');
    const { method, urlHost } = checkConnector(connector);
    // Renders with the real result, so a test proves this very message would be valid JSON.
    outboundRequest(connector, operation.result);

    if (dryRun) {
      this.record(operationId, connector.id, true, { attempt: 1 }, 'checked');
      return { ok: true, dryRun: true, method, urlHost };
    }
    const sent = await sendWebhook(connector, operation.result, {
      timing: this.options.timing,
      onAttempt: (attempt) => {
        const status = attempt.error ? 'failed' : 'sent';
        this.record(operationId, connector.id, false, attempt, status);
        log.info({ operationId, connectorId: connector.id, host: urlHost, attempt: attempt.attempt, httpStatus: attempt.httpStatus, status }, 'webhook delivery attempt');
      },
    });
    return { ok: true, dryRun: false, method, urlHost, status: sent.httpStatus, attempts: sent.attempts };
  }

  /**
   * Auto mode's own Send for a result it approved: nothing when no webhook is
   * connected; a refusal or failure is noted on the operation (the card shows
   * it) instead of being thrown, since nobody waits on this call.
   */
  async deliverApproved(operationId: string): Promise<void> {
    const { store, connectors, log } = this.options;
    if (!connectors.current()) return;
    // The campaign's switch governs automatic delivery only; a user's confirmed Send is not bound by it.
    const operation = store.operation(operationId);
    if (!operation || !store.campaign(operation.campaignId)?.allowExternalDelivery) return;
    try {
      await this.deliver(operationId, false);
    } catch (error) {
      const reason = error instanceof Error ? error.message : String(error);
      log.warn({ operationId, reason }, 'automatic campaign delivery failed');
      store.note(operationId, `Automatic delivery failed: ${reason}`);
    }
  }

  private record(operationId: string, connectorId: string, dryRun: boolean, attempt: AttemptRecord, status: 'sent' | 'checked' | 'failed'): void {
    this.options.db
      .prepare(
        `INSERT INTO deliveries (id, operation_id, connector_id, dry_run, status, http_status, attempt, error, created_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(randomUUID(), operationId, connectorId, dryRun ? 1 : 0, status, attempt.httpStatus ?? null, attempt.attempt, attempt.error ?? null, new Date().toISOString());
  }
}
