import type { FastifyBaseLogger } from 'fastify';
import type { CampaignOperation, CampaignRecord, OperationStatus } from '@tellaro/protocol/campaigns';
import type { ContextItem } from '@tellaro/protocol/execution-request';
import type { ExecutionEvent } from '@tellaro/protocol/execution-events';
import type { Execution, Outcome } from '../executions/execution.js';
import type { ExecutionService } from '../executions/service.js';
import { HttpError } from '../http/errors.js';
import { artifactPathFor, writeArtifact } from './artifacts.js';
import { laneOf } from './planner.js';
import { INTERRUPTED_ERROR, NO_RESULT_ERROR, type CampaignStore } from './store.js';

/** Statuses that hold a result a later stage can build on. */
const USABLE_RESULT: readonly OperationStatus[] = ['drafted', 'awaiting_approval', 'approved', 'completed'];
const APPROVED_RESULT: readonly OperationStatus[] = ['approved', 'completed'];
/** A regenerate runs again whatever the operation holds, except while it runs. */
const REGENERATE_FROM: OperationStatus[] = ['drafted', 'awaiting_approval', 'approved', 'completed', 'rejected', 'failed'];
const DRAFT_FROM: OperationStatus[] = ['ready', 'failed', 'rejected'];
/** Results that still wait for the user's approval or rejection. */
const AWAITING_USER: readonly OperationStatus[] = ['drafted', 'awaiting_approval', 'approved'];

type Finish = 'by-mode' | 'drafted';

export interface CampaignEngineOptions {
  store: CampaignStore;
  executions: ExecutionService;
  log: FastifyBaseLogger;
  /**
   * Sends a result the engine approved by itself (auto mode) to the connected
   * webhook, under the same checks as the user's Send. Without it auto mode
   * delivers nothing.
   */
  deliverApproved?: (operationId: string) => Promise<void>;
}

/**
 * Runs campaign operations as Codex executions through the same execution
 * service as the panel's tasks, in the campaign's project folder, and files
 * each result in the record and under the project's output folder.
 */
export class CampaignEngine {
  private readonly store: CampaignStore;
  private readonly executions: ExecutionService;
  private readonly log: FastifyBaseLogger;
  private readonly deliverApproved?: (operationId: string) => Promise<void>;
  /** Live runs by operation id, so a stop can end them. */
  private readonly live = new Map<string, Execution>();
  private readonly settled = new Set<Promise<void>>();

  constructor(options: CampaignEngineOptions) {
    this.store = options.store;
    this.executions = options.executions;
    this.log = options.log;
    this.deliverApproved = options.deliverApproved;
  }

  /**
   * "Run next stage": starts the ready operations of the lowest stage that has
   * any, once no earlier stage is still running; one run per worker at a time.
   * Returns how many runs started.
   */
  tick(campaignId: string): number {
    const campaign = this.activeCampaign(campaignId);
    const operations = this.store.operationsOf(campaign.id);
    const ready = operations.filter((operation) => operation.status === 'ready');
    if (ready.length === 0) {
      if (operations.some((operation) => operation.status === 'running')) throw new HttpError(409, 'The current stage is still running; wait for it to finish.');
      throw new HttpError(409, 'Every operation of this campaign has run; approve, reject or regenerate the results that wait for you.');
    }
    const stage = Math.min(...ready.map((operation) => operation.stage));
    const earlier = operations.find((operation) => operation.stage < stage && operation.status === 'running');
    if (earlier) throw new HttpError(409, `“${earlier.title}” is still running; the next stage starts once it has finished.`);
    if (campaign.mode === 'approval') this.requireEarlierSettled(operations.filter((operation) => operation.stage < stage));

    const busy = new Set(operations.filter((operation) => operation.status === 'running').map((operation) => operation.workerId));
    let started = 0;
    for (const operation of ready.filter((candidate) => candidate.stage === stage)) {
      if (busy.has(operation.workerId)) continue;
      try {
        this.launch(campaign, operation, ['ready'], 'by-mode');
      } catch (error) {
        // Whatever already started keeps running; the rest stays ready for the next step.
        if (started === 0) throw error;
        this.log.warn({ operationId: operation.id, err: error }, 'campaign operation not started');
        break;
      }
      busy.add(operation.workerId);
      started += 1;
    }
    if (started === 0) throw new HttpError(409, 'The workers of the next stage are still busy; wait for their runs to finish.');
    return started;
  }

  /** Runs one operation now and keeps its result as a draft, whatever the campaign's mode. */
  draft(operationId: string): void {
    const operation = this.requireOperation(operationId);
    this.launch(this.activeCampaign(operation.campaignId), operation, DRAFT_FROM, 'drafted');
  }

  /** Runs an operation again; the new result replaces the old one and follows the campaign's mode. */
  regenerate(operationId: string): void {
    const operation = this.requireOperation(operationId);
    this.launch(this.activeCampaign(operation.campaignId), operation, REGENERATE_FROM, 'by-mode');
  }

  /** Replaces an operation's result, in the record and in its saved file; an empty text would leave nothing to approve. */
  edit(operationId: string, content: string): void {
    if (content.trim() === '') throw new HttpError(400, 'An edit cannot leave the result empty; the previous result is kept.');
    this.store.edit(operationId, content);
    const operation = this.store.operation(operationId)!;
    if (operation.artifactPath) {
      try {
        writeArtifact({ workspacePath: this.store.campaign(operation.campaignId)?.workspacePath, file: operation.artifactPath, content });
      } catch (error) {
        throw new HttpError(500, `The edit is saved, but the file ${operation.artifactPath} could not be rewritten: ${withoutStop((error as Error).message)}.`);
      }
    }
  }

  /** Stops a campaign and ends its running executions; approved results stay. */
  async cancel(campaignId: string): Promise<void> {
    const running = this.store.operationsOf(campaignId).filter((operation) => operation.status === 'running');
    this.store.cancel(campaignId);
    await Promise.all(running.map((operation) => this.live.get(operation.id)?.abort()));
  }

  /** Resolves once every run this engine started has been filed (tests and shutdown). */
  async idle(): Promise<void> {
    while (this.settled.size) await Promise.all([...this.settled]);
  }

  private launch(campaign: CampaignRecord, operation: CampaignOperation, from: OperationStatus[], finish: Finish): void {
    const lane = laneOf(operation.workerId);
    const execution = this.executions.prepare(
      {
        workerId: operation.workerId,
        taskId: operation.id,
        title: operation.title,
        description: this.brief(campaign, operation),
        taskType: lane.taskType,
        capability: lane.capability,
        workspacePath: campaign.workspacePath,
        contextItems: this.earlierResults(campaign, operation),
      },
      (event) => this.onEvent(event),
    );
    try {
      this.store.start(operation.id, execution.plan.id, from);
    } catch (error) {
      // Never started: the prepared run is dropped before it spawns anything.
      void execution.abort();
      void this.executions.run(execution);
      throw error;
    }
    this.live.set(operation.id, execution);
    const done = this.executions
      .run(execution)
      .then((outcome) => this.file(campaign, operation, outcome, finish))
      .catch((error) => this.log.error({ err: error, operationId: operation.id }, 'could not file a campaign run'))
      .finally(() => {
        this.live.delete(operation.id);
        this.settled.delete(done);
      });
    this.settled.add(done);
  }

  private file(campaign: CampaignRecord, operation: CampaignOperation, outcome: Outcome, finish: Finish): void {
    const current = this.store.operation(operation.id);
    // A stop or a restart already settled it.
    if (current?.status !== 'running') return;
    if (outcome.status !== 'completed') {
      this.store.fail(operation.id, outcome.status === 'interrupted' ? INTERRUPTED_ERROR : outcome.message);
      return;
    }
    if (!outcome.result) {
      this.store.fail(operation.id, NO_RESULT_ERROR);
      return;
    }
    const artifactPath = artifactPathFor(campaign, operation);
    let saved: string | undefined;
    let error: string | undefined;
    try {
      writeArtifact({ workspacePath: campaign.workspacePath, file: artifactPath, content: outcome.result });
      saved = artifactPath;
    } catch (cause) {
      error = `The result could not be saved to ${artifactPath}: ${withoutStop((cause as Error).message)}.`;
    }
    const status = finish === 'drafted' ? 'drafted' : campaign.mode === 'auto' ? 'completed' : campaign.mode === 'draft' ? 'drafted' : 'awaiting_approval';
    this.store.finish(operation.id, { result: outcome.result, artifactPath: saved, error, status });
    if (campaign.mode === 'auto' && finish === 'by-mode') {
      this.advance(campaign.id);
      // "Allow live delivery in Auto mode": what auto mode approved goes out as a Send would, with its checks.
      if (status === 'completed' && campaign.allowExternalDelivery && this.deliverApproved) this.track(this.deliverApproved(operation.id));
    }
  }

  /** Work that outlives a run's filing (a delivery), so `idle` waits for it too. */
  private track(work: Promise<void>): void {
    const done: Promise<void> = work
      .catch((error) => this.log.error({ err: error }, 'campaign work after a run failed'))
      .finally(() => this.settled.delete(done));
    this.settled.add(done);
  }

  /** Auto mode: once a stage has no run left, the next one starts by itself. */
  private advance(campaignId: string): void {
    const operations = this.store.operationsOf(campaignId);
    if (this.store.campaign(campaignId)?.status !== 'active') return;
    if (operations.some((operation) => operation.status === 'running') || !operations.some((operation) => operation.status === 'ready')) return;
    try {
      this.tick(campaignId);
    } catch (error) {
      this.log.warn({ campaignId, err: error }, 'auto campaign could not start its next stage');
    }
  }

  /** Nobody watches a campaign run to answer Codex's questions: each one is declined and Codex goes on without it. */
  private onEvent(event: ExecutionEvent): void {
    if (event.type !== 'approval') return;
    setImmediate(() => {
      try {
        this.executions.answer(event.executionId, event.approvalId, false);
      } catch {
        // The run ended meanwhile.
      }
    });
  }

  private brief(campaign: CampaignRecord, operation: CampaignOperation): string {
    return [
      `Campaign “${campaign.title}”: ${campaign.objective}`,
      `Your part: ${operation.title} (${operation.type.replace(/_/g, ' ')}).`,
      'Answer with the finished deliverable itself; it is saved in the project output folder and reviewed before it is used.',
    ].join('\n');
  }

  /**
   * Approval mode builds only on what the user approved: a stage starts once
   * every earlier operation is completed or rejected.
   */
  private requireEarlierSettled(earlier: CampaignOperation[]): void {
    const waiting = earlier.filter((operation) => AWAITING_USER.includes(operation.status));
    if (waiting.length) {
      throw new HttpError(409, waiting.length === 1 ? '1 result waits for your approval.' : `${waiting.length} results wait for your approval.`);
    }
    const unfinished = earlier.filter((operation) => operation.status !== 'completed' && operation.status !== 'rejected');
    if (unfinished.length) {
      const [first] = unfinished;
      throw new HttpError(409, `“${first.title}” has no approved result yet; draft it again or reject it before the next stage.`);
    }
  }

  /** Results of earlier stages, for a stage that builds on them; in approval mode only approved ones. */
  private earlierResults(campaign: CampaignRecord, operation: CampaignOperation): ContextItem[] {
    const usable = campaign.mode === 'approval' ? APPROVED_RESULT : USABLE_RESULT;
    return this.store
      .operationsOf(campaign.id)
      .filter((other) => other.stage < operation.stage && usable.includes(other.status) && other.result)
      .map((other) => ({ id: other.id, type: 'note', title: `${other.title} (by ${other.workerId})`, content: other.result }));
  }

  private activeCampaign(campaignId: string): CampaignRecord {
    const campaign = this.store.campaign(campaignId);
    if (!campaign) throw new HttpError(404, `There is no campaign ${campaignId}.`);
    if (campaign.status !== 'active') throw new HttpError(409, 'This campaign is not active; start a new campaign to run more work.');
    return campaign;
  }

  private requireOperation(operationId: string): CampaignOperation {
    const operation = this.store.operation(operationId);
    if (!operation) throw new HttpError(404, `There is no campaign operation ${operationId}.`);
    return operation;
  }
}

/** A sentence without its full stop, to go inside another. */
function withoutStop(text: string): string {
  return text.replace(/\.$/, '');
}
