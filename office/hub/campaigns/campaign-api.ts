import type {
  CampaignStateReply,
  CreateCampaignBody,
  MigrateReply,
  OperationAction,
  OperationResultReply,
  WebhookConnectorBody,
  WebhookTestReply,
} from '@tellaro/protocol/campaigns';
import { ROUTES, campaignActionPath, campaignOperationPath, campaignOperationResultPath } from '@tellaro/protocol/paths';
import { errorReplyText } from '../../core/error-reply';

export type FetchFn = (input: string, init?: RequestInit) => Promise<Response>;

/** A state poll's answer: unchanged (304), or the new state with its entity tag when the page may read it. */
export type StateAnswer = { changed: false } | { changed: true; state: CampaignStateReply; etag: string | null };

/** The companion's campaign and connector requests, as the hub uses them. */
export interface CampaignApi {
  state(etag: string | null): Promise<StateAnswer>;
  create(body: CreateCampaignBody): Promise<void>;
  tick(campaignId: string): Promise<void>;
  cancel(campaignId: string): Promise<void>;
  migrate(): Promise<Partial<MigrateReply>>;
  /** An operation's whole result (the state holds only its start); undefined while it has none. */
  result(operationId: string): Promise<string | undefined>;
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
  return {
    async state(etag) {
      // Our own If-None-Match makes the browser hand the 304 through instead of answering from its cache.
      const response = await fetchFn(ROUTES.campaignState, {
        cache: 'no-store',
        ...(etag ? { headers: { 'if-none-match': etag } } : {}),
      });
      if (response.status === 304) return { changed: false };
      if (!response.ok) throw new Error('Campaign companion is unavailable');
      const state = (await response.json().catch(() => null)) as CampaignStateReply | null;
      // Anything else answering this path (an old companion, a stand-in) is no campaign state.
      if (!state || !Array.isArray(state.campaigns) || !Array.isArray(state.operations) || !Array.isArray(state.milestones)) {
        throw new Error('Campaign companion is unavailable');
      }
      return { changed: true, state, etag: response.headers.get('etag') };
    },
    async result(id) {
      const response = await fetchFn(campaignOperationResultPath(id), { cache: 'no-store' });
      if (!response.ok) throw new Error((await errorReplyText(response)) ?? 'Unable to load the full result');
      const answer = (await response.json().catch(() => null)) as Partial<OperationResultReply> | null;
      if (!answer || answer.id !== id) throw new Error('Unable to load the full result');
      return typeof answer.result === 'string' ? answer.result : undefined;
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
