// Test support: the companion's campaign routes as the page's fetch sees them,
// answering the state and the milestone timeline each with its own entity tag
// and 304 while nothing changed. Like the companion, the state answer carries
// the latest campaign's operations only and each campaign's figures; a
// worker's work and single operations are read on their own routes.
import {
  MILESTONE_MEMORY_COUNT,
  RESULT_PREVIEW_CHARS,
  WORKER_OPERATIONS_LIMIT,
  campaignFigures,
  type CampaignOperation,
  type CampaignRecord,
  type CampaignStateReply,
  type MilestoneEntry,
  type MilestonesReply,
} from '@tellaro/protocol/campaigns';
import { ROUTES } from '@tellaro/protocol/paths';
import { companionCampaignApi } from '../hub/campaigns/campaign-api';

export interface SeenRequest {
  method: string;
  path: string;
  body?: unknown;
  ifNoneMatch: string | null;
}

/** What the fake companion stores: every campaign's operations; the state answer is made from it. */
export type FakeCampaignStore = Omit<CampaignStateReply, 'campaigns'> & { campaigns: CampaignRecord[] };

/** The state answer of a store: campaigns with their figures, the operations of the latest (and an active) campaign. */
export function stateAnswer(store: FakeCampaignStore): CampaignStateReply {
  const shown = new Set([store.campaigns[0]?.id, store.campaigns.find((c) => c.status === 'active')?.id]);
  return {
    ...store,
    campaigns: store.campaigns.map((c) => ({ ...c, ...campaignFigures(store.operations.filter((o) => o.campaignId === c.id)) })),
    operations: store.operations.filter((o) => shown.has(o.campaignId)),
  };
}

export function fakeCampaignCompanion(initial: Partial<FakeCampaignStore> = {}, opts: { exposeEtag?: boolean } = {}) {
  const state: FakeCampaignStore = { version: 1, campaigns: [], operations: [], recentMilestones: [], milestoneCount: 0, ...initial };
  const timeline: MilestonesReply = { version: 1, milestones: [] };
  const requests: SeenRequest[] = [];
  const answers = new Map<string, { status: number; body: unknown }>();
  /** Stored results longer than the state's preview, by operation id. */
  const wholeResults = new Map<string, string>();
  const fetch = async (path: string, init: RequestInit = {}) => {
    const method = init.method ?? 'GET';
    const headers = new Headers(init.headers);
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
    requests.push({ method, path, body, ifNoneMatch: headers.get('if-none-match') });
    const answer = answers.get(`${method} ${path}`);
    if (answer) return new Response(JSON.stringify(answer.body), { status: answer.status });
    if (path === ROUTES.campaignState) {
      const etag = `"campaigns-${state.version}"`;
      if (headers.get('if-none-match') === etag) return new Response(null, { status: 304 });
      return new Response(JSON.stringify(stateAnswer(state)), {
        status: 200,
        headers: opts.exposeEtag === false ? {} : { etag },
      });
    }
    if (path === ROUTES.campaignMilestones) {
      const etag = `"milestones-${timeline.version}"`;
      if (headers.get('if-none-match') === etag) return new Response(null, { status: 304 });
      return new Response(JSON.stringify(timeline), { status: 200, headers: opts.exposeEtag === false ? {} : { etag } });
    }
    const resultOf = /^\/local-api\/campaigns\/operations\/([^/]+)\/result$/.exec(path);
    if (resultOf && method === 'GET') {
      const id = decodeURIComponent(resultOf[1]);
      const op = state.operations.find((o) => o.id === id);
      if (!op) return new Response(JSON.stringify({ error: `There is no campaign operation ${id}.` }), { status: 404 });
      const result = wholeResults.get(id) ?? op.result;
      return new Response(JSON.stringify(result === undefined ? { id } : { id, result, resultLength: Array.from(result).length }), { status: 200 });
    }
    const url = new URL(path, 'http://companion');
    if (url.pathname === ROUTES.campaignOperations && method === 'GET') {
      const workerId = url.searchParams.get('workerId') ?? '';
      const all = state.operations.filter((o) => o.workerId === workerId).reverse(); // stored oldest first
      const operations = all.slice(0, WORKER_OPERATIONS_LIMIT);
      const campaigns = state.campaigns.filter((c) => operations.some((o) => o.campaignId === c.id));
      return new Response(JSON.stringify({ workerId, operations, campaigns, total: all.length }), { status: 200 });
    }
    const operationOf = /^\/local-api\/campaigns\/operations\/([^/]+)$/.exec(path);
    if (operationOf && method === 'GET') {
      const id = decodeURIComponent(operationOf[1]);
      const operation = state.operations.find((o) => o.id === id);
      if (!operation) return new Response(JSON.stringify({ error: `There is no campaign operation ${id}.` }), { status: 404 });
      const campaign = state.campaigns.find((c) => c.id === operation.campaignId);
      return new Response(JSON.stringify(campaign ? { operation, campaign } : { operation }), { status: 200 });
    }
    if (path === ROUTES.webhookConnectorTest) {
      const connector = body as { method: string; url: string };
      return new Response(JSON.stringify({ ok: true, method: connector.method, urlHost: new URL(connector.url).host }), { status: 200 });
    }
    return new Response(JSON.stringify({ ok: true }), { status: 200 });
  };
  return {
    state,
    requests,
    api: companionCampaignApi(fetch),
    /** A stored change: the next poll sees a new version. */
    change(update: Partial<FakeCampaignStore>) {
      Object.assign(state, update);
      state.version++;
    },
    /** New milestones, newest first: the timeline and the state's newest few change together, as stored. */
    addMilestones(entries: MilestoneEntry[]) {
      timeline.milestones = [...entries, ...timeline.milestones];
      timeline.version++;
      state.recentMilestones = timeline.milestones.slice(0, MILESTONE_MEMORY_COUNT);
      state.milestoneCount = timeline.milestones.length;
      state.version++;
    },
    /**
     * Stores a long result as the companion does: the state's operation keeps
     * only the preview and the length, the result route answers the whole text.
     */
    storeWholeResult(operationId: string, whole: string) {
      const characters = Array.from(whole);
      wholeResults.set(operationId, whole);
      const op = state.operations.find((o) => o.id === operationId)!;
      Object.assign(op, { result: characters.slice(0, RESULT_PREVIEW_CHARS).join(''), resultLength: characters.length });
    },
    /** Answers this request with the status and body from now on. */
    answer(method: string, path: string, status: number, body: unknown) {
      answers.set(`${method} ${path}`, { status, body });
    },
    posts: () => requests.filter((r) => r.method === 'POST'),
    statePolls: () => requests.filter((r) => r.path === ROUTES.campaignState),
    workReads: () => requests.filter((r) => r.path.startsWith(`${ROUTES.campaignOperations}?`)),
    milestonePolls: () => requests.filter((r) => r.path === ROUTES.campaignMilestones),
  };
}

/** A stored campaign as the state lists it: an active software campaign unless told otherwise. */
export function campaignRecord(over: Partial<CampaignRecord> = {}): CampaignRecord {
  return {
    id: 'c1',
    campaignType: 'software',
    title: 'Ship the importer',
    objective: 'Import old files.',
    status: 'active',
    mode: 'approval',
    allowExternalDelivery: false,
    createdAt: '2026-12-01T10:00:00Z',
    ...over,
  };
}

/** An operation of campaign c1: Alex's, with a result awaiting approval unless told otherwise. */
export function campaignOperation(over: Partial<CampaignOperation> = {}): CampaignOperation {
  return {
    id: 'op1',
    campaignId: 'c1',
    workerId: 'alex',
    title: 'Build the importer',
    type: 'build_feature',
    status: 'awaiting_approval',
    stage: 0,
    result: 'Importer "v1" done.\nAll tests pass.',
    updatedAt: '2026-12-01T10:00:00Z',
    ...over,
  };
}
