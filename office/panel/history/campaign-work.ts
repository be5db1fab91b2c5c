import { html, nothing, type TemplateResult } from 'lit-html';
import {
  RESULT_PREVIEW_CHARS,
  hasResult,
  isCutPreview,
  previewOf,
  type StateOperation,
  type CampaignRecord,
  type CampaignStateReply,
  type WorkerOperationsReply,
} from '@tellaro/protocol/campaigns';
import { campaignIcon } from '../../core/roster/campaign-icons';
import type { WorkerRecord } from '../../core/types';
import type { ForwardedWork } from './forwarding';
import type { ResultContent } from './result-dialog';

/** A campaign job with its campaign, when it is known. */
export interface CampaignJob {
  job: StateOperation;
  campaign?: CampaignRecord;
}

/**
 * Where campaign jobs are known in the page: the polled state (the latest
 * campaign's operations, fresh) and the worker's work history read when the
 * Work view opened (every campaign's, as of then).
 */
export interface KnownCampaignWork {
  state: CampaignStateReply | undefined;
  fetched: WorkerOperationsReply | undefined;
}

function campaignOf(known: KnownCampaignWork, campaignId: string): CampaignRecord | undefined {
  return known.state?.campaigns.find((c) => c.id === campaignId) ?? known.fetched?.campaigns.find((c) => c.id === campaignId);
}

export function findCampaignJob(known: KnownCampaignWork, jobId: string): CampaignJob | undefined {
  const job = known.state?.operations.find((o) => o.id === jobId) ?? known.fetched?.operations.find((o) => o.id === jobId);
  return job ? { job, campaign: campaignOf(known, job.campaignId) } : undefined;
}

/**
 * The worker's campaign jobs, ids compared as text, highest first: the state's
 * (fresher) in place of the same ones read with the work history. `more`
 * counts the worker's older jobs the history read left out.
 */
export function workerCampaignJobs(known: KnownCampaignWork, workerId: string): { jobs: CampaignJob[]; more: number } {
  const byId = new Map<string, StateOperation>();
  const fetched = known.fetched?.workerId === workerId ? known.fetched : undefined;
  for (const job of fetched?.operations ?? []) byId.set(job.id, job);
  for (const job of known.state?.operations ?? []) if (job.workerId === workerId) byId.set(job.id, job);
  const jobs = [...byId.values()]
    .sort((a, b) => (a.id < b.id ? 1 : a.id > b.id ? -1 : 0))
    .map((job) => ({ job, campaign: campaignOf(known, job.campaignId) }));
  return { jobs, more: fetched ? Math.max(0, fetched.total - fetched.operations.length) : 0 };
}

/**
 * Whether the whole result must come from the companion: the state's text is
 * only its start, left out (earlier campaigns), or of unknown length.
 */
export const isPreviewOnly = (job: StateOperation) =>
  job.result === undefined ? (job.resultLength ?? 0) > 0 : job.resultLength === undefined || isCutPreview(job.result, job.resultLength);

export const canForwardJob = (job: StateOperation) => job.status === 'completed' && hasResult(job);

function jobTooltip({ job, campaign }: CampaignJob): string {
  return [
    job.title,
    `Status: ${job.status}`,
    campaign ? `Campaign: ${campaign.title}` : '',
    campaign?.objective ?? '',
    job.result ? previewOf(job.result, job.resultLength, RESULT_PREVIEW_CHARS) : '',
    job.artifactPath ? `Saved: ${job.artifactPath}` : '',
  ]
    .filter(Boolean)
    .join('\n');
}

export function campaignJobCard(
  entry: CampaignJob,
  on: { openJob(jobId: string): void; forwardJob(jobId: string): void },
): TemplateResult {
  const { job, campaign } = entry;
  const forward = (event: Event) => {
    event.stopPropagation();
    on.forwardJob(job.id);
  };
  return html`<article class="wp-work-card" data-action="job-card" data-job=${job.id} title=${jobTooltip(entry)}
    @click=${() => on.openJob(job.id)}>
    <span class="wp-glyph">${campaignIcon(job.workerId)}</span>
    <div class="wp-item-text"><strong>${job.title}</strong>
      <small>${campaign?.title ?? 'Campaign'} · ${job.status.replace(/_/g, ' ')}</small>
      ${job.artifactPath ? html`<small class="wp-path">${job.artifactPath}</small>` : nothing}
      <span class="wp-type">Campaign</span></div>
    <div class="wp-work-actions"><span class="wp-link">View job →</span>
      ${canForwardJob(job)
        ? html`<button type="button" data-action="forward-job" data-job=${job.id} @click=${forward}>Forward to coworker →</button>`
        : nothing}</div>
  </article>`;
}

export function campaignJobResultContent({ job, campaign }: CampaignJob, worker: WorkerRecord | undefined): ResultContent {
  const completed = campaign?.completedAt ? new Date(campaign.completedAt) : undefined;
  const workspace = campaign?.workspacePath;
  return {
    title: job.title,
    worker: worker ? `Produced by ${worker.name}` : `Produced by @${job.workerId}`,
    time:
      completed && !Number.isNaN(completed.getTime())
        ? completed.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' })
        : 'Campaign job',
    status: job.status,
    brief: `${campaign?.title || 'Campaign'}\n\n${campaign?.objective || 'No campaign objective recorded.'}`,
    workspace: workspace ? job.artifactPath || workspace : undefined,
    openLabel: 'Open project folder',
    openPath: workspace,
    // A cut result says so until the whole text arrives.
    result:
      (job.result && previewOf(job.result, job.resultLength, RESULT_PREVIEW_CHARS)) ||
      (isPreviewOnly(job) ? 'Loading the result…' : '') ||
      job.error ||
      'This job has not produced output yet.',
  };
}

export function campaignWork({ job, campaign }: CampaignJob): ForwardedWork {
  return {
    id: job.id,
    title: job.title,
    result: job.result ?? '',
    itemPath: job.artifactPath || campaign?.workspacePath,
    workspacePath: campaign?.workspacePath,
    defaultInstruction: `Continue the campaign work using ${job.title} as context.`,
  };
}
