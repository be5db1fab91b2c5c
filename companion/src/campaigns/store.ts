import path from 'node:path';
import { randomUUID } from 'node:crypto';
import type {
  ActiveProject,
  CampaignFigures,
  CampaignOperation,
  CampaignRecord,
  CampaignStateReply,
  CreateCampaignBody,
  MilestoneRecord,
  MilestonesReply,
  OperationReply,
  OperationResultReply,
  OperationStatus,
  StateOperation,
  WorkerOperationsReply,
} from '@tellaro/protocol/campaigns';
import {
  DONE_OPERATION_STATUSES,
  MILESTONE_MEMORY_COUNT,
  MILESTONE_MEMORY_PREVIEW_CHARS,
  MILESTONE_PREVIEW_CHARS,
  RESULT_PREVIEW_CHARS,
  WORKER_OPERATIONS_LIMIT,
  campaignFigures,
} from '@tellaro/protocol/campaigns';
import type { Db } from '../db/database.js';
import { HttpError } from '../http/errors.js';
import {
  campaignFromRow,
  milestoneEntryFromRow,
  milestoneFromRow,
  operationFromRow,
  stateOperationFromRow,
  type CampaignRow,
  type MilestoneEntryRow,
  type MilestoneRow,
  type OperationRow,
  type StateOperationRow,
} from './rows.js';

/** Completed deliverables are saved in this folder inside the campaign's project. */
export const OUTPUT_FOLDER = 'quorvane-output';

// A failed operation keeps no result, so its card offers Draft (not Regenerate): the texts name that button.
export const INTERRUPTED_ERROR = 'Interrupted by a restart of the companion; choose Draft to run it again.';
export const NO_RESULT_ERROR = 'Codex finished without writing a result; choose Draft to run it again.';

/** An operation's columns with the start of its result and the length of the whole. */
const PREVIEW_COLUMNS = `id, campaign_id, worker_id, title, type, stage, status, error, artifact_path, updated_at,
  substr(result, 1, ${RESULT_PREVIEW_CHARS}) AS result, length(result) AS result_length`;

const NO_OPERATIONS: CampaignFigures = { operationCount: 0, doneCount: 0, completedCount: 0, contributorCount: 0, savedFileCount: 0 };

export interface PlannedOperation {
  workerId: string;
  title: string;
  type: string;
  stage: number;
}

export interface CampaignStoreOptions {
  db: Db;
  now?: () => Date;
}

/**
 * Durable campaign state. Every change is one transaction that also bumps the
 * state version, so a reader never sees half a change and a poll can tell
 * "unchanged" from the version alone.
 */
export class CampaignStore {
  private readonly db: Db;
  private readonly now: () => Date;
  /** Parts of the state kept between the changes that would alter them, each under the counters it was built for. */
  private readonly cache: {
    campaigns?: { key: number; records: CampaignRecord[]; project: ActiveProject | undefined };
    earlier?: { key: string; json: string };
    milestones?: { key: number; recent: MilestoneRecord[]; count: number };
  } = {};

  constructor(options: CampaignStoreOptions) {
    this.db = options.db;
    this.now = options.now ?? (() => new Date());
  }

  version(): number {
    return (this.db.prepare('SELECT version FROM campaign_state_version WHERE id = 1').get() as { version: number }).version;
  }

  /** The campaign state; the route sends stateBody() instead, which is the same text built faster. */
  state(): CampaignStateReply {
    return JSON.parse(this.stateBody().body) as CampaignStateReply;
  }

  /**
   * The campaign state as JSON with the version it names. What changes rarely
   * (campaign rows, earlier campaigns' figures, the newest milestones and
   * their count) is kept between changes, keyed by the counters the triggers
   * keep; a change to the running campaign reads only its few operations.
   */
  stateBody(): { version: number; body: string } {
    return this.db.transaction(() => {
      const counters = this.db
        .prepare(
          `SELECT version, history_version AS history, milestones_version AS milestones, campaigns_version AS campaigns
           FROM campaign_state_version WHERE id = 1`,
        )
        .get() as { version: number; history: number; milestones: number; campaigns: number };
      const campaigns = this.campaignList(counters.campaigns);
      const latest = campaigns.records[0];
      const active = campaigns.records.find((campaign) => campaign.status === 'active');
      const latestOperations = latest ? this.previewsOf(latest.id) : [];
      // Only one campaign runs at a time and it is the newest; should that ever not hold, its cards still come.
      const activeOperations = active && active.id !== latest?.id ? this.previewsOf(active.id) : [];
      const earlier = this.earlierCampaignsJson(campaigns, counters);
      const memory = this.milestoneMemory(counters.milestones);
      const connector = this.db.prepare('SELECT name FROM connectors ORDER BY updated_at DESC LIMIT 1').get() as { name: string } | undefined;
      const rest: Omit<CampaignStateReply, 'version' | 'operations' | 'campaigns'> = {
        recentMilestones: memory.recent,
        milestoneCount: memory.count,
      };
      if (connector) rest.connector = { connected: true, name: connector.name };
      if (campaigns.project) rest.activeProject = campaigns.project;
      const list = [latest ? JSON.stringify({ ...latest, ...campaignFigures(latestOperations) }) : '', earlier].filter(Boolean).join(',');
      const operations = JSON.stringify([...activeOperations, ...latestOperations]);
      return {
        version: counters.version,
        body: `{"version":${counters.version},"campaigns":[${list}],"operations":${operations},${JSON.stringify(rest).slice(1)}`,
      };
    })();
  }

  /** Every campaign newest first, read again only when a campaign row changed. */
  private campaignList(version: number): { records: CampaignRecord[]; project: ActiveProject | undefined } {
    if (this.cache.campaigns?.key !== version) {
      const records = (this.db.prepare('SELECT * FROM campaigns ORDER BY created_at DESC, rowid DESC').all() as CampaignRow[]).map(campaignFromRow);
      this.cache.campaigns = { key: version, records, project: activeProject(records) };
    }
    return this.cache.campaigns;
  }

  /**
   * The campaigns after the latest with their figures, as the inside of a JSON
   * list. Rebuilt when a campaign row or an earlier campaign's operation
   * changed (both counted by triggers): the figures are one grouped read then.
   */
  private earlierCampaignsJson(campaigns: { records: CampaignRecord[] }, counters: { campaigns: number; history: number }): string {
    const key = `${counters.campaigns}:${counters.history}`;
    if (this.cache.earlier?.key !== key) {
      const earlier = campaigns.records.slice(1);
      const figures = new Map<string, CampaignFigures>();
      if (earlier.length > 0) {
        const rows = this.db
          .prepare(
            `SELECT campaign_id AS campaignId, COUNT(*) AS operationCount,
                    SUM(status IN ('completed', 'rejected', 'failed')) AS doneCount,
                    SUM(status = 'completed') AS completedCount,
                    COUNT(DISTINCT CASE WHEN status = 'completed' THEN worker_id END) AS contributorCount,
                    SUM(status = 'completed' AND artifact_path IS NOT NULL AND artifact_path <> '') AS savedFileCount
             FROM campaign_operations WHERE campaign_id <> ? GROUP BY campaign_id`,
          )
          .all(campaigns.records[0].id) as Array<CampaignFigures & { campaignId: string }>;
        for (const { campaignId, ...counts } of rows) figures.set(campaignId, counts);
      }
      const json = JSON.stringify(earlier.map((campaign) => ({ ...campaign, ...(figures.get(campaign.id) ?? NO_OPERATIONS) }))).slice(1, -1);
      this.cache.earlier = { key, json };
    }
    return this.cache.earlier.json;
  }

  /** The newest few milestones (the Campaigns tab's memory list) and the count of all, read again only when the timeline changed. */
  private milestoneMemory(version: number): { recent: MilestoneRecord[]; count: number } {
    if (this.cache.milestones?.key !== version) {
      const recent = (
        this.db
          .prepare(
            `SELECT id, campaign_id, operation_id, title, type, source, artifact_path, workspace_path, created_at,
                    substr(content, 1, ${MILESTONE_MEMORY_PREVIEW_CHARS}) AS content, length(content) AS content_length
             FROM milestones ORDER BY created_at DESC, rowid DESC LIMIT ${MILESTONE_MEMORY_COUNT}`,
          )
          .all() as MilestoneRow[]
      ).map(milestoneFromRow);
      const count = (this.db.prepare('SELECT COUNT(*) AS n FROM milestones').get() as { n: number }).n;
      this.cache.milestones = { key: version, recent, count };
    }
    return this.cache.milestones;
  }

  /**
   * A campaign's operations in stage order with the start of each result:
   * whole results would make every answer after a change cost megabytes.
   */
  private previewsOf(campaignId: string): StateOperation[] {
    return (
      this.db.prepare(`SELECT ${PREVIEW_COLUMNS} FROM campaign_operations WHERE campaign_id = ? ORDER BY stage, rowid`).all(campaignId) as StateOperationRow[]
    ).map(stateOperationFromRow);
  }

  /**
   * A worker's campaign work, newest first, at most `limit`, with the
   * campaigns it belongs to and how much there is in all: the work history
   * reads this when it opens rather than every campaign's operations with
   * every poll.
   */
  workerOperations(workerId: string, limit: number = WORKER_OPERATIONS_LIMIT): WorkerOperationsReply {
    return this.db.transaction(() => {
      const operations = (
        this.db
          .prepare(`SELECT ${PREVIEW_COLUMNS} FROM campaign_operations WHERE worker_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ?`)
          .all(workerId, Math.min(Math.max(1, Math.floor(limit)), WORKER_OPERATIONS_LIMIT)) as StateOperationRow[]
      ).map(stateOperationFromRow);
      const total = (this.db.prepare('SELECT COUNT(*) AS n FROM campaign_operations WHERE worker_id = ?').get(workerId) as { n: number }).n;
      const campaignIds = [...new Set(operations.map((operation) => operation.campaignId))];
      const campaigns = campaignIds.map((id) => this.campaign(id)).filter((campaign): campaign is CampaignRecord => campaign !== undefined);
      return { workerId, operations, campaigns, total };
    })();
  }

  /** One operation with the start of its result and its campaign, for a result dialog opened on an earlier campaign's work. */
  operationPreview(id: string): OperationReply | undefined {
    return this.db.transaction(() => {
      const row = this.db.prepare(`SELECT ${PREVIEW_COLUMNS} FROM campaign_operations WHERE id = ?`).get(id) as StateOperationRow | undefined;
      if (!row) return undefined;
      const operation = stateOperationFromRow(row);
      const campaign = this.campaign(operation.campaignId);
      return campaign ? { operation, campaign } : { operation };
    })();
  }

  milestonesVersion(): number {
    return (this.db.prepare('SELECT milestones_version AS v FROM campaign_state_version WHERE id = 1').get() as { v: number }).v;
  }

  /** The whole timeline, newest first, each with its campaign's title and its operation's worker when known. */
  milestones(): MilestonesReply {
    return this.db.transaction(() => {
      const rows = this.db
        .prepare(
          `SELECT m.id, m.campaign_id, m.operation_id, m.title, m.type, m.source, m.artifact_path, m.workspace_path, m.created_at,
                  substr(m.content, 1, ${MILESTONE_PREVIEW_CHARS}) AS content, length(m.content) AS content_length,
                  c.title AS campaign_title, o.worker_id AS worker_id
           FROM milestones m
           LEFT JOIN campaigns c ON c.id = m.campaign_id
           LEFT JOIN campaign_operations o ON o.id = m.operation_id
           ORDER BY m.created_at DESC, m.rowid DESC`,
        )
        .all() as MilestoneEntryRow[];
      return { version: this.milestonesVersion(), milestones: rows.map(milestoneEntryFromRow) };
    })();
  }

  campaign(id: string): CampaignRecord | undefined {
    const row = this.db.prepare('SELECT * FROM campaigns WHERE id = ?').get(id) as CampaignRow | undefined;
    return row && campaignFromRow(row);
  }

  /** One operation with its whole result, as the view fetches it when a preview is not enough. */
  fullResult(id: string): OperationResultReply | undefined {
    const row = this.db.prepare('SELECT result FROM campaign_operations WHERE id = ?').get(id) as { result: string | null } | undefined;
    if (!row) return undefined;
    return row.result === null ? { id } : { id, result: row.result, resultLength: Array.from(row.result).length };
  }

  operation(id: string): CampaignOperation | undefined {
    const row = this.db.prepare('SELECT * FROM campaign_operations WHERE id = ?').get(id) as OperationRow | undefined;
    return row && operationFromRow(row);
  }

  /** A new campaign with its planned operations, all ready; only one campaign is active at a time. */
  create(body: CreateCampaignBody, plan: PlannedOperation[]): CampaignRecord {
    const id = randomUUID();
    const at = this.stamp();
    this.change(() => {
      const running = this.db.prepare(`SELECT title FROM campaigns WHERE status = 'active'`).get() as { title: string } | undefined;
      if (running) throw new HttpError(409, `The campaign “${running.title}” is still active; stop it before starting another.`);
      this.db
        .prepare(
          `INSERT INTO campaigns (id, campaign_type, title, objective, status, mode, allow_external_delivery, workspace_path, created_at)
           VALUES (?, ?, ?, ?, 'active', ?, ?, ?, ?)`,
        )
        .run(id, body.campaignType, body.title, body.objective, body.mode, body.allowExternalDelivery ? 1 : 0, body.workspacePath, at);
      const insert = this.db.prepare(
        `INSERT INTO campaign_operations (id, campaign_id, worker_id, title, type, stage, status, created_at, updated_at)
         VALUES (?, ?, ?, ?, ?, ?, 'ready', ?, ?)`,
      );
      for (const step of plan) insert.run(randomUUID(), id, step.workerId, step.title, step.type, step.stage, at, at);
    });
    return this.campaign(id)!;
  }

  operationsOf(campaignId: string): CampaignOperation[] {
    return (this.db.prepare('SELECT * FROM campaign_operations WHERE campaign_id = ? ORDER BY stage, rowid').all(campaignId) as OperationRow[]).map(operationFromRow);
  }

  /**
   * Marks an operation running for an execution; refused unless it is in one
   * of `from`, its campaign is active and its worker is not busy with another
   * campaign run (a worker does one thing at a time).
   */
  start(operationId: string, executionId: string, from: OperationStatus[] = ['ready']): void {
    this.change(() => {
      const operation = this.operation(operationId);
      if (!operation) throw new HttpError(404, `There is no campaign operation ${operationId}.`);
      if (this.campaign(operation.campaignId)?.status !== 'active') throw new HttpError(409, 'This campaign is not active; start a new campaign to run more work.');
      const busy = this.db
        .prepare(`SELECT title FROM campaign_operations WHERE worker_id = ? AND status = 'running' AND id <> ?`)
        .get(operation.workerId, operationId) as { title: string } | undefined;
      if (busy) throw new HttpError(409, `${operation.workerId} is still working on “${busy.title}”; wait for that run to finish.`);
      this.transition(operationId, from, 'running', { execution_id: executionId, error: null });
    });
  }

  /**
   * A run's result: awaiting approval, drafted, or (auto mode) approved and
   * preserved at once. `error` notes a problem that did not lose the result
   * (the file could not be written).
   */
  finish(operationId: string, outcome: { result: string; artifactPath?: string; error?: string; status: 'awaiting_approval' | 'drafted' | 'completed' }): void {
    this.change(() => {
      this.transition(operationId, ['running'], outcome.status, { result: outcome.result, artifact_path: outcome.artifactPath ?? null, error: outcome.error ?? null });
      if (outcome.status === 'completed') this.preserve(operationId);
    });
  }

  fail(operationId: string, error: string): void {
    this.change(() => {
      this.transition(operationId, ['running'], 'failed', { error });
    });
  }

  /** Approval preserves the result as a milestone in the same transaction. */
  approve(operationId: string): void {
    this.change(() => {
      this.requireResult(operationId);
      this.transition(operationId, ['drafted', 'awaiting_approval'], 'completed', {});
      this.preserve(operationId);
    });
  }

  reject(operationId: string): void {
    this.change(() => {
      this.requireResult(operationId);
      this.transition(operationId, ['drafted', 'awaiting_approval', 'approved'], 'rejected', {});
      this.completeIfDone(this.operation(operationId)!.campaignId);
    });
  }

  /** Replaces the result text; an approved result's milestone takes the edit too. */
  edit(operationId: string, content: string): void {
    this.change(() => {
      this.requireResult(operationId);
      this.transition(operationId, ['drafted', 'awaiting_approval', 'approved', 'completed', 'rejected', 'failed'], null, { result: content });
      if (this.operation(operationId)!.status === 'completed') this.preserve(operationId);
    });
  }

  /** Notes a problem on an operation without changing its status or result (a failed automatic delivery). */
  note(operationId: string, error: string): void {
    this.change(() => {
      const changed = this.db.prepare('UPDATE campaign_operations SET error = ?, updated_at = ? WHERE id = ?').run(error, this.stamp(), operationId).changes;
      if (changed === 0) throw new HttpError(404, `There is no campaign operation ${operationId}.`);
    });
  }

  /** Ends an active campaign; operations not yet done are left as they are, results already approved stay. */
  cancel(campaignId: string): void {
    this.change(() => {
      const changed = this.db
        .prepare(`UPDATE campaigns SET status = 'cancelled', completed_at = ? WHERE id = ? AND status = 'active'`)
        .run(this.stamp(), campaignId).changes;
      if (changed === 0) {
        if (!this.campaign(campaignId)) throw new HttpError(404, `There is no campaign ${campaignId}.`);
        throw new HttpError(409, 'This campaign is not active.');
      }
      this.db
        .prepare(`UPDATE campaign_operations SET status = 'failed', error = 'The campaign was stopped during this run.', updated_at = ? WHERE campaign_id = ? AND status = 'running'`)
        .run(this.stamp(), campaignId);
    });
  }

  /**
   * At start-up: runs cut off by a stopped companion fail with a clear error
   * and can be regenerated. Writes nothing when nothing was running, so a
   * companion on a read-only data folder still starts.
   */
  interruptRunning(): number {
    const running = (this.db.prepare(`SELECT COUNT(*) AS n FROM campaign_operations WHERE status = 'running'`).get() as { n: number }).n;
    if (running === 0) return 0;
    let count = 0;
    this.change(() => {
      count = this.db
        .prepare(`UPDATE campaign_operations SET status = 'failed', error = ?, updated_at = ? WHERE status = 'running'`)
        .run(INTERRUPTED_ERROR, this.stamp()).changes;
    });
    return count;
  }

  private change(work: () => void): void {
    this.db.transaction(() => {
      work();
      this.db.prepare('UPDATE campaign_state_version SET version = version + 1 WHERE id = 1').run();
    })();
  }

  private transition(operationId: string, from: OperationStatus[], to: OperationStatus | null, fields: Record<string, string | null>): void {
    const current = this.operation(operationId);
    if (!current) throw new HttpError(404, `There is no campaign operation ${operationId}.`);
    if (!from.includes(current.status)) {
      throw new HttpError(409, `This operation is ${current.status.replace(/_/g, ' ')}; that action needs it ${from.map((s) => s.replace(/_/g, ' ')).join(' or ')}.`);
    }
    const columns = Object.keys(fields);
    const sets = [...columns.map((column) => `${column} = @${column}`), ...(to ? ['status = @status'] : []), 'updated_at = @updated_at'];
    // Column names come from this module only; values are bound.
    this.db
      .prepare(`UPDATE campaign_operations SET ${sets.join(', ')} WHERE id = @id`)
      .run({ ...fields, ...(to ? { status: to } : {}), updated_at: this.stamp(), id: operationId });
  }

  private requireResult(operationId: string): void {
    const operation = this.operation(operationId);
    if (operation && operation.result === undefined) throw new HttpError(409, 'This operation has no result yet.');
  }

  /**
   * An operation has one milestone, holding its latest approved content: a
   * second approval (after a regenerate) or an edit rewrites it in place.
   */
  private preserve(operationId: string): void {
    const operation = this.operation(operationId)!;
    const campaign = this.campaign(operation.campaignId)!;
    const existing = this.db.prepare('SELECT id FROM milestones WHERE operation_id = ? ORDER BY created_at, rowid').all(operation.id) as Array<{ id: string }>;
    const fields = [operation.title, operation.type, operation.result ?? null, operation.artifactPath ?? null, campaign.workspacePath ?? null] as const;
    if (existing.length === 0) {
      this.db
        .prepare(
          `INSERT INTO milestones (id, campaign_id, operation_id, title, type, source, content, artifact_path, workspace_path, created_at)
           VALUES (?, ?, ?, ?, ?, 'quorvane', ?, ?, ?, ?)`,
        )
        .run(randomUUID(), campaign.id, operation.id, ...fields, this.stamp());
    } else {
      const [kept, ...extra] = existing;
      this.db.prepare('UPDATE milestones SET title = ?, type = ?, content = ?, artifact_path = ?, workspace_path = ? WHERE id = ?').run(...fields, kept.id);
      // Duplicates written before this rule held.
      for (const { id } of extra) this.db.prepare('DELETE FROM milestones WHERE id = ?').run(id);
    }
    this.completeIfDone(campaign.id);
  }

  /** An active campaign whose operations are all done is completed. */
  private completeIfDone(campaignId: string): void {
    const statuses = (this.db.prepare('SELECT status FROM campaign_operations WHERE campaign_id = ?').all(campaignId) as Array<{ status: OperationStatus }>).map((row) => row.status);
    if (statuses.length === 0 || !statuses.every((status) => DONE_OPERATION_STATUSES.includes(status))) return;
    this.db.prepare(`UPDATE campaigns SET status = 'completed', completed_at = ? WHERE id = ? AND status = 'active'`).run(this.stamp(), campaignId);
  }

  private stamp(): string {
    return this.now().toISOString();
  }
}

/** The project of the latest campaign that names one, with its output folder. */
function activeProject(campaigns: CampaignRecord[]): ActiveProject | undefined {
  const root = campaigns.find((campaign) => campaign.workspacePath)?.workspacePath;
  if (!root) return undefined;
  return { name: path.basename(root) || root, projectRoot: root, outputRoot: path.join(root, OUTPUT_FOLDER) };
}
