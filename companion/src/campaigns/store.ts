import path from 'node:path';
import { randomUUID } from 'node:crypto';
import type {
  ActiveProject,
  CampaignOperation,
  CampaignRecord,
  CampaignStateReply,
  CreateCampaignBody,
  MilestonesReply,
  OperationResultReply,
  OperationStatus,
} from '@tellaro/protocol/campaigns';
import {
  DONE_OPERATION_STATUSES,
  MILESTONE_MEMORY_COUNT,
  MILESTONE_MEMORY_PREVIEW_CHARS,
  MILESTONE_PREVIEW_CHARS,
  RESULT_PREVIEW_CHARS,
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

export const INTERRUPTED_ERROR = 'Interrupted by a restart of the companion; regenerate to run it again.';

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
  /** Earlier campaigns' operations as JSON, for the latest campaign and history version in `key`. */
  private history: { key: string; json: string } | undefined;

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
   * The campaign state as JSON with the version it names. Operations of
   * campaigns before the latest are kept as text between changes to them
   * (counted by triggers): a change to the running campaign reads and
   * serializes only the latest campaign's few operations.
   */
  stateBody(): { version: number; body: string } {
    return this.db.transaction(() => {
      const campaigns = (this.db.prepare('SELECT * FROM campaigns ORDER BY created_at DESC, rowid DESC').all() as CampaignRow[]).map(campaignFromRow);
      const latestId = campaigns[0]?.id ?? '';
      const { version, history } = this.db.prepare('SELECT version, history_version AS history FROM campaign_state_version WHERE id = 1').get() as {
        version: number;
        history: number;
      };
      const historyKey = `${latestId}:${history}`;
      if (this.history?.key !== historyKey) this.history = { key: historyKey, json: this.earlierOperationsJson(latestId) };
      // The start of each result only: whole results would make every poll after a change cost megabytes.
      const latest = (
        this.db
          .prepare(
            `SELECT id, campaign_id, worker_id, title, type, stage, status, error, artifact_path, updated_at,
                    substr(result, 1, ${RESULT_PREVIEW_CHARS}) AS result, length(result) AS result_length
             FROM campaign_operations WHERE campaign_id = ? ORDER BY stage, rowid`,
          )
          .all(latestId) as StateOperationRow[]
      ).map(stateOperationFromRow);
      // The newest few, for the Campaigns tab's memory list; the timeline reads milestones().
      const recentMilestones = (
        this.db
          .prepare(
            `SELECT id, campaign_id, operation_id, title, type, source, artifact_path, workspace_path, created_at,
                    substr(content, 1, ${MILESTONE_MEMORY_PREVIEW_CHARS}) AS content, length(content) AS content_length
             FROM milestones ORDER BY created_at DESC, rowid DESC LIMIT ${MILESTONE_MEMORY_COUNT}`,
          )
          .all() as MilestoneRow[]
      ).map(milestoneFromRow);
      const milestoneCount = (this.db.prepare('SELECT COUNT(*) AS n FROM milestones').get() as { n: number }).n;
      const connector = this.db.prepare('SELECT name FROM connectors ORDER BY updated_at DESC LIMIT 1').get() as { name: string } | undefined;
      const project = activeProject(campaigns);
      const rest: Omit<CampaignStateReply, 'version' | 'operations'> = { campaigns, recentMilestones, milestoneCount };
      if (connector) rest.connector = { connected: true, name: connector.name };
      if (project) rest.activeProject = project;
      // The kept text drops into the operations list; everything else is serialized as typed.
      const operations = [JSON.stringify(latest).slice(1, -1), this.history.json].filter(Boolean).join(',');
      return { version, body: `{"version":${version},"operations":[${operations}],${JSON.stringify(rest).slice(1)}` };
    })();
  }

  /**
   * Operations of the campaigns before the latest, newest campaign first, as
   * the inside of a JSON list: no text, only its length, and none of the
   * fields only the latest campaign's cards show.
   */
  private earlierOperationsJson(latestId: string): string {
    const rows = this.db
      .prepare(
        `SELECT o.id, o.campaign_id, o.worker_id, o.title, o.status, o.error, o.artifact_path, length(o.result) AS result_length,
                NULL AS type, NULL AS stage, NULL AS updated_at, NULL AS result
         FROM campaign_operations o JOIN campaigns c ON c.id = o.campaign_id
         WHERE o.campaign_id <> ?
         ORDER BY c.created_at DESC, c.rowid DESC, o.stage, o.rowid`,
      )
      .all(latestId) as StateOperationRow[];
    return JSON.stringify(rows.map(stateOperationFromRow)).slice(1, -1);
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

  /** Replaces the result text; an empty text is kept as given. */
  edit(operationId: string, content: string): void {
    this.change(() => {
      this.requireResult(operationId);
      this.transition(operationId, ['drafted', 'awaiting_approval', 'approved', 'completed', 'rejected', 'failed'], null, { result: content });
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

  private preserve(operationId: string): void {
    const operation = this.operation(operationId)!;
    const campaign = this.campaign(operation.campaignId)!;
    this.db
      .prepare(
        `INSERT INTO milestones (id, campaign_id, operation_id, title, type, source, content, artifact_path, workspace_path, created_at)
         VALUES (?, ?, ?, ?, ?, 'quorvane', ?, ?, ?, ?)`,
      )
      .run(randomUUID(), campaign.id, operation.id, operation.title, operation.type, operation.result ?? null, operation.artifactPath ?? null, campaign.workspacePath ?? null, this.stamp());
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
