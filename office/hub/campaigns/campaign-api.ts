import type {
  CampaignStateReply,
  CreateCampaignBody,
  MigrateReply,
  MilestonesReply,
  OperationAction,
  OperationReply,
  WorkerOperationsReply,
  OperationResultReply,
  WebhookConnectorBody,
  WebhookTestReply,
} from '@tellaro/protocol/campaigns';
import {
  ROUTES,
  campaignActionPath,
  campaignOperationPath,
  campaignOperationReadPath,
  campaignOperationResultPath,
  workerCampaignOperationsPath,
} from '@tellaro/protocol/paths';
import { errorReplyText } from '../../core/error-reply';

export type FetchFn = (input: string, init?: RequestInit) => Promise<Response>;

/** A poll's answer: unchanged (304), or the new answer with its entity tag when the page may read it. */
export type VersionedAnswer<T> = { changed: false } | { changed: true; state: T; etag: string | null };
export type StateAnswer = VersionedAnswer<CampaignStateReply>;

/** The companion's campaign and connector requests, as the hub uses them. */
export interface CampaignApi {
  state(etag: string | null): Promise<StateAnswer>;
  /** The whole milestone timeline, polled on its own while the Milestones tab is on screen. */
  milestones(etag: string | null): Promise<VersionedAnswer<MilestonesReply>>;
  create(body: CreateCampaignBody): Promise<void>;
  tick(campaignId: string): Promise<void>;
  cancel(campaignId: string): Promise<void>;
  migrate(): Promise<Partial<MigrateReply>>;
  /** An operation's whole result (the state holds only its start); undefined while it has none. */
  result(operationId: string): Promise<string | undefined>;
  /** A worker's campaign work across every campaign, newest first and bounded. */
  workerOperations(workerId: string): Promise<WorkerOperationsReply>;
  /** One operation (its result's start) with its campaign; undefined when the companion knows none. */
  operation(operationId: string): Promise<OperationReply | undefined>;
  act(operationId: string, action: OperationAction, body: { content?: string }): Promise<void>;
  deliver(operationId: string, dryRun: boolean): Promise<void>;
  testWebhook(body: WebhookConnectorBody): Promise<Partial<WebhookTestReply>>;
  saveWebhook(body: WebhookConnectorBody): Promise<void>;
}

/**
 * The requests over the page's fetch, which the app has set up to reach the
 * companion with the app's secret. `fetch` is looked up at call time so the
 * installed one is used.
 */
export function companionCampaignApi(fetchFn: FetchFn = (input, init) => fetch(input, init)): CampaignApi {
  async function post<T>(path: string, fallback: string, body?: unknown): Promise<Partial<T>> {
    const response = await fetchFn(path, {
      method: 'POST',
      ...(body === undefined ? {} : { headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }),
    });
    if (!response.ok) throw new Error((await errorReplyText(response)) ?? fallback);
    return ((await response.json().catch(() => null)) as Partial<T> | null) ?? {};
  }
  async function versionedGet<T>(
    path: string,
    etag: string | null,
    unavailable: string,
    looksRight: (answer: T) => boolean,
  ): Promise<VersionedAnswer<T>> {
    // Our own If-None-Match makes the browser hand the 304 through instead of answering from its cache.
    const response = await fetchFn(path, { cache: 'no-store', ...(etag ? { headers: { 'if-none-match': etag } } : {}) });
    if (response.status === 304) return { changed: false };
    if (!response.ok) throw new Error(unavailable);
    const answer = (await response.json().catch(() => null)) as T | null;
    // Anything else answering this path (an old companion, a stand-in) is not the answer we poll for.
    if (!answer || typeof answer !== 'object' || !looksRight(answer)) throw new Error(unavailable);
    return { changed: true, state: answer, etag: response.headers.get('etag') };
  }
  return {
    async state(etag) {
      return versionedGet<CampaignStateReply>(
        ROUTES.campaignState,
        etag,
        'Campaign companion is unavailable',
        (state) => Array.isArray(state.campaigns) && Array.isArray(state.operations) && Array.isArray(state.recentMilestones),
      );
    },
    async milestones(etag) {
      return versionedGet<MilestonesReply>(ROUTES.campaignMilestones, etag, 'Unable to load milestones', (answer) =>
        Array.isArray(answer.milestones),
      );
    },
    async result(id) {
      const response = await fetchFn(campaignOperationResultPath(id), { cache: 'no-store' });
      if (!response.ok) throw new Error((await errorReplyText(response)) ?? 'Unable to load the full result');
      const answer = (await response.json().catch(() => null)) as Partial<OperationResultReply> | null;
      if (!answer || answer.id !== id) throw new Error('Unable to load the full result');
      return typeof answer.result === 'string' ? answer.result : undefined;
    },
    async workerOperations(workerId) {
      const response = await fetchFn(workerCampaignOperationsPath(workerId), { cache: 'no-store' });
      if (!response.ok) throw new Error((await errorReplyText(response)) ?? 'Unable to load campaign work');
      const answer = (await response.json().catch(() => null)) as WorkerOperationsReply | null;
      if (!answer || answer.workerId !== workerId || !Array.isArray(answer.operations) || !Array.isArray(answer.campaigns)) {
        throw new Error('Unable to load campaign work');
      }
      return answer;
    },
    async operation(id) {
      const response = await fetchFn(campaignOperationReadPath(id), { cache: 'no-store' });
      if (response.status === 404) return undefined;
      if (!response.ok) throw new Error((await errorReplyText(response)) ?? 'Unable to load the campaign job');
      const answer = (await response.json().catch(() => null)) as OperationReply | null;
      if (!answer?.operation || answer.operation.id !== id) throw new Error('Unable to load the campaign job');
      return answer;
    },
    create: async (body) => void (await post(ROUTES.campaigns, 'Unable to create project', body)),
    tick: async (id) => void (await post(campaignActionPath(id, 'tick'), 'Campaign step failed')),
    cancel: async (id) => void (await post(campaignActionPath(id, 'cancel'), 'Unable to stop campaign')),
    migrate: () => post<MigrateReply>(ROUTES.campaignMigrate, 'Migration failed'),
    act: async (id, action, body) => void (await post(campaignOperationPath(id, action), 'Operation action failed', body)),
    deliver: async (id, dryRun) =>
      void (await post(campaignOperationPath(id, 'deliver'), 'Operation action failed', { dryRun })),
    testWebhook: (body) => post<WebhookTestReply>(ROUTES.webhookConnectorTest, 'Webhook validation failed', body),
    saveWebhook: async (body) => void (await post(ROUTES.webhookConnectors, 'Unable to save webhook', body)),
  };
}
