import type { Static } from 'typebox';
import { boundedText } from './common.js';
import { Type } from './type.js';

export const CAMPAIGN_MODES = ['approval', 'draft', 'auto'] as const;
export const CampaignMode = Type.Enum([...CAMPAIGN_MODES]);
export type CampaignMode = Static<typeof CampaignMode>;

/** "active" while it runs; the view treats any value but "active" and "completed" as neither. */
export const CAMPAIGN_STATUSES = ['active', 'completed', 'cancelled'] as const;
export const CampaignStatus = Type.Enum([...CAMPAIGN_STATUSES]);
export type CampaignStatus = Static<typeof CampaignStatus>;

/** "running" is the engine's own; the view shows it as it shows any other status. */
export const OPERATION_STATUSES = [
  'ready',
  'running',
  'drafted',
  'awaiting_approval',
  'approved',
  'completed',
  'rejected',
  'failed',
] as const;
// Marked pure for the view's bundler, which otherwise keeps this one builder call.
export const OperationStatus = /* @__PURE__ */ Type.Enum([...OPERATION_STATUSES]);
export type OperationStatus = Static<typeof OperationStatus>;

/** An operation in one of these statuses needs nothing more. */
export const DONE_OPERATION_STATUSES: readonly OperationStatus[] = ['completed', 'rejected', 'failed'];

export const CAMPAIGN_TYPES = ['marketing', 'software', 'document', 'brand-kit', 'advertising'] as const;
export const CampaignType = Type.Enum([...CAMPAIGN_TYPES]);
export type CampaignType = Static<typeof CampaignType>;

export const OPERATION_ACTIONS = ['draft', 'edit', 'approve', 'reject', 'regenerate'] as const;
export const OperationAction = Type.Enum([...OPERATION_ACTIONS]);
export type OperationAction = Static<typeof OperationAction>;

// Schemas that extend others spread their plain field objects: a read of a schema's
// `.properties` counts as a side effect for bundlers, so it kept every schema (and
// TypeBox) in the view's bundle, which uses none of them.
const campaignFields = {
  id: Type.String(),
  campaignType: CampaignType,
  title: Type.String(),
  objective: Type.String(),
  status: CampaignStatus,
  mode: CampaignMode,
  allowExternalDelivery: Type.Boolean(),
  workspacePath: Type.Optional(Type.String()),
  createdAt: Type.String(),
  completedAt: Type.Optional(Type.String()),
};
export const CampaignRecord = Type.Object(campaignFields);
export type CampaignRecord = Static<typeof CampaignRecord>;

/**
 * The state carries only the start of each result and milestone text (what the
 * cards show), so its size does not grow with what workers write; the full
 * result comes from GET /local-api/campaigns/operations/:id/result. Counted in
 * Unicode characters, so a preview never ends in half a character.
 */
export const RESULT_PREVIEW_CHARS = 360;
export const MILESTONE_PREVIEW_CHARS = 300;

/**
 * The campaign state names only the newest few milestones (the Campaigns tab's
 * memory list) with a shorter text; the whole timeline has its own route.
 */
export const MILESTONE_MEMORY_COUNT = 8;
export const MILESTONE_MEMORY_PREVIEW_CHARS = 220;

export const CampaignOperation = Type.Object({
  id: Type.String(),
  campaignId: Type.String(),
  workerId: Type.String(),
  title: Type.String(),
  /** snake_case words, e.g. "landing_page". */
  type: Type.String(),
  status: OperationStatus,
  /** Order within its campaign: lower stages run first. */
  stage: Type.Integer({ minimum: 0 }),
  /**
   * In the state and a worker's campaign work: the first RESULT_PREVIEW_CHARS
   * characters of the result (the whole text has its own route).
   */
  result: Type.Optional(Type.String()),
  /** Characters of the whole result, present whenever there is one; more than the preview's when it was cut. */
  resultLength: Type.Optional(Type.Integer({ minimum: 0 })),
  error: Type.Optional(Type.String()),
  /** The file the result was saved to inside the project's output folder. */
  artifactPath: Type.Optional(Type.String()),
  updatedAt: Type.String(),
});
export type CampaignOperation = Static<typeof CampaignOperation>;

/**
 * An operation as the campaign state and a worker's campaign work list it:
 * its result is a preview (RESULT_PREVIEW_CHARS characters with `resultLength`).
 */
export const StateOperation = CampaignOperation;
export type StateOperation = CampaignOperation;

/**
 * Figures of a campaign's operations, carried by each campaign of the state
 * so the view needs no earlier campaign's operations to show them. "Done" is
 * completed, rejected or failed; contributors and saved files count the
 * completed operations only.
 */
const figureFields = {
  operationCount: Type.Integer({ minimum: 0 }),
  doneCount: Type.Integer({ minimum: 0 }),
  completedCount: Type.Integer({ minimum: 0 }),
  contributorCount: Type.Integer({ minimum: 0 }),
  savedFileCount: Type.Integer({ minimum: 0 }),
};
export const CampaignFigures = Type.Object(figureFields);
export type CampaignFigures = Static<typeof CampaignFigures>;

/** A campaign's figures from its operations, as the companion counts them. */
export function campaignFigures(operations: readonly { workerId: string; status: OperationStatus; artifactPath?: string }[]): CampaignFigures {
  const completed = operations.filter((operation) => operation.status === 'completed');
  return {
    operationCount: operations.length,
    doneCount: operations.filter((operation) => DONE_OPERATION_STATUSES.includes(operation.status)).length,
    completedCount: completed.length,
    contributorCount: new Set(completed.map((operation) => operation.workerId)).size,
    savedFileCount: completed.filter((operation) => operation.artifactPath).length,
  };
}

/** A campaign as the state lists it: the record with its figures. */
// Wrapped as a pure call: the view's bundler keeps this spreading argument even when the schema is unused.
export const StateCampaign = /* @__PURE__ */ (() => Type.Object({ ...campaignFields, ...figureFields }))();
export type StateCampaign = Static<typeof StateCampaign>;

const milestoneFields = {
  id: Type.String(),
  campaignId: Type.Optional(Type.String()),
  operationId: Type.Optional(Type.String()),
  title: Type.String(),
  type: Type.Optional(Type.String()),
  source: Type.Optional(Type.String()),
  /**
   * The start of the preserved text: MILESTONE_PREVIEW_CHARS characters on the
   * milestones route, MILESTONE_MEMORY_PREVIEW_CHARS in the campaign state.
   */
  content: Type.Optional(Type.String()),
  /** Characters of the whole preserved text, present with `content`. */
  contentLength: Type.Optional(Type.Integer({ minimum: 0 })),
  artifactPath: Type.Optional(Type.String()),
  workspacePath: Type.Optional(Type.String()),
  createdAt: Type.String(),
};
export const MilestoneRecord = Type.Object(milestoneFields);
export type MilestoneRecord = Static<typeof MilestoneRecord>;

/** What the view learns of a stored connector: never its URL's secrets or its headers. */
export const ConnectorSummary = Type.Object({ connected: Type.Boolean(), name: Type.String() });
export type ConnectorSummary = Static<typeof ConnectorSummary>;

export const ActiveProject = Type.Object({
  name: Type.String(),
  projectRoot: Type.String(),
  outputRoot: Type.String(),
});
export type ActiveProject = Static<typeof ActiveProject>;

/**
 * GET /local-api/campaigns/state: campaigns newest first with their figures;
 * the operations of the latest campaign only, in stage order (and of the
 * active one, should that ever not be the latest). Earlier campaigns'
 * operations are read per worker or per operation on their own routes.
 */
export const CampaignStateReply = Type.Object({
  /** Changes with every stored change, so a poll can tell "nothing new" without comparing lists. */
  version: Type.Integer({ minimum: 0 }),
  campaigns: Type.Array(StateCampaign),
  operations: Type.Array(StateOperation),
  /** The newest MILESTONE_MEMORY_COUNT milestones; the whole list is GET /local-api/campaigns/milestones. */
  recentMilestones: Type.Array(MilestoneRecord),
  milestoneCount: Type.Integer({ minimum: 0 }),
  connector: Type.Optional(ConnectorSummary),
  activeProject: Type.Optional(ActiveProject),
});
export type CampaignStateReply = Static<typeof CampaignStateReply>;

/** A worker's campaign work is listed newest first, at most this many at a time. */
export const WORKER_OPERATIONS_LIMIT = 100;

/** GET /local-api/campaigns/operations?workerId=…&limit=…: a worker's campaign work history. */
export const WorkerOperationsQuery = Type.Object({
  workerId: Type.String({ minLength: 1, maxLength: 100 }),
  limit: Type.Optional(Type.Integer({ minimum: 1, maximum: WORKER_OPERATIONS_LIMIT })),
});
export type WorkerOperationsQuery = Static<typeof WorkerOperationsQuery>;

/**
 * The worker's operations of every campaign, newest first and at most `limit`
 * (WORKER_OPERATIONS_LIMIT when not given), with the campaigns they belong
 * to; `total` counts all of the worker's operations.
 */
export const WorkerOperationsReply = Type.Object({
  workerId: Type.String(),
  operations: Type.Array(StateOperation),
  campaigns: Type.Array(CampaignRecord),
  total: Type.Integer({ minimum: 0 }),
});
export type WorkerOperationsReply = Static<typeof WorkerOperationsReply>;

/** GET /local-api/campaigns/operations/:id: one operation (result as a preview) with its campaign. */
export const OperationReply = Type.Object({
  operation: StateOperation,
  campaign: Type.Optional(CampaignRecord),
});
export type OperationReply = Static<typeof OperationReply>;

/** A milestone on the timeline, with what the timeline shows of its campaign and operation. */
export const MilestoneEntry = Type.Object({
  ...milestoneFields,
  /** Absent when the campaign is unknown (an imported milestone). */
  campaignTitle: Type.Optional(Type.String()),
  /** The worker of the operation named by `operationId`, absent when it is unknown. */
  workerId: Type.Optional(Type.String()),
});
export type MilestoneEntry = Static<typeof MilestoneEntry>;

/**
 * GET /local-api/campaigns/milestones: every milestone, newest first. Its
 * version changes only when the timeline does, so the Milestones tab's poll
 * gets 304 while campaigns run.
 */
export const MilestonesReply = Type.Object({
  version: Type.Integer({ minimum: 0 }),
  milestones: Type.Array(MilestoneEntry),
});
export type MilestonesReply = Static<typeof MilestonesReply>;

/** Whether an operation has a result, also when the state left its text out. */
export const hasResult = (op: { result?: string; resultLength?: number }) => Boolean(op.result) || (op.resultLength ?? 0) > 0;

/** Whether a text in the state is only the start of a longer one. */
export const isCutPreview = (preview: string | undefined, length: number | undefined) =>
  preview !== undefined && length !== undefined && length > Array.from(preview).length;

/**
 * The first `max` characters of a text from the state, with "…" when that is
 * less than the whole: a card must not pass a cut text off as complete.
 */
export function previewOf(text: string, wholeLength: number | undefined, max: number): string {
  const characters = Array.from(text);
  const cut = characters.length > max || isCutPreview(text, wholeLength);
  return cut ? `${characters.slice(0, max).join('')}…` : text;
}

/** The `:id` of GET /local-api/campaigns/operations/:id(/result): the engine's ids are UUIDs. */
export const OperationIdParams = Type.Object({ id: Type.String({ minLength: 1, maxLength: 100, pattern: '^[A-Za-z0-9_-]+$' }) });
export type OperationIdParams = Static<typeof OperationIdParams>;

/** GET /local-api/campaigns/operations/:id/result: the whole result, absent while the operation has none. */
export const OperationResultReply = Type.Object({
  id: Type.String(),
  result: Type.Optional(Type.String()),
  resultLength: Type.Optional(Type.Integer({ minimum: 0 })),
});
export type OperationResultReply = Static<typeof OperationResultReply>;

/** POST /local-api/campaigns. */
export const CreateCampaignBody = Type.Object({
  campaignType: CampaignType,
  title: Type.String({ minLength: 1, maxLength: 100 }),
  objective: Type.String({ minLength: 1, maxLength: 800 }),
  workspacePath: Type.String({ minLength: 1, maxLength: 4096 }),
  mode: CampaignMode,
  allowExternalDelivery: Type.Boolean(),
});
export type CreateCampaignBody = Static<typeof CreateCampaignBody>;

/** POST /local-api/campaign-operations/:id/:action; only edit carries content (an empty text is allowed). */
export const OperationActionBody = Type.Object({ content: Type.Optional(boundedText(200_000)) });
export type OperationActionBody = Static<typeof OperationActionBody>;
export const OperationActionParams = Type.Object({ id: Type.String(), action: OperationAction });
export type OperationActionParams = Static<typeof OperationActionParams>;

/** POST /local-api/campaigns/:id/tick: how many operations the stage started. */
export const TickReply = Type.Object({ ok: Type.Literal(true), started: Type.Integer({ minimum: 0 }) });
export type TickReply = Static<typeof TickReply>;

/** POST /local-api/campaign-operations/:id/deliver: dryRun true checks and renders, false sends. */
export const DeliverBody = Type.Object({ dryRun: Type.Boolean() });
export type DeliverBody = Static<typeof DeliverBody>;

/** What a delivery did: for a send, the endpoint's status and how many attempts it took. Never the URL. */
export const DeliverReply = Type.Object({
  ok: Type.Literal(true),
  dryRun: Type.Boolean(),
  method: Type.Enum(['POST', 'PUT', 'PATCH']),
  urlHost: Type.String(),
  status: Type.Optional(Type.Integer()),
  attempts: Type.Optional(Type.Integer({ minimum: 1 })),
});
export type DeliverReply = Static<typeof DeliverReply>;

/** POST /local-api/campaigns/migrate-ferrowind. */
export const MigrateReply = Type.Object({ ok: Type.Literal(true), milestones: Type.Integer({ minimum: 0 }) });
export type MigrateReply = Static<typeof MigrateReply>;

export const WEBHOOK_METHODS = ['POST', 'PUT', 'PATCH'] as const;
export const WebhookMethod = Type.Enum([...WEBHOOK_METHODS]);
export type WebhookMethod = Static<typeof WebhookMethod>;

/** Body of POST /local-api/connectors/webhooks/test and POST /local-api/connectors/webhooks. */
export const WebhookConnectorBody = Type.Object({
  id: Type.String({ minLength: 1, maxLength: 100 }),
  type: Type.Enum(['telegram', 'webhook']),
  name: Type.String({ minLength: 1, maxLength: 100 }),
  url: Type.String({ minLength: 1, maxLength: 2048 }),
  method: WebhookMethod,
  headers: Type.Array(Type.Object({ name: Type.String({ minLength: 1, maxLength: 200 }), value: boundedText(4096) }), { maxItems: 20 }),
  payloadTemplate: Type.String({ minLength: 1, maxLength: 20_000 }),
});
export type WebhookConnectorBody = Static<typeof WebhookConnectorBody>;

export const WebhookTestReply = Type.Object({ ok: Type.Literal(true), method: WebhookMethod, urlHost: Type.String() });
export type WebhookTestReply = Static<typeof WebhookTestReply>;
