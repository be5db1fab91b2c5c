import { hasResult } from '@tellaro/protocol/campaigns';
import type { PanelContext } from '../panel-context';
import { errorMessage, openWorkspaceFolder } from '../shared/companion-requests';
import { campaignJobResultContent, campaignWork, findCampaignJob, isPreviewOnly, type CampaignJob } from './campaign-work';
import { forwardWork, taskWork, type ForwardedWork } from './forwarding';
import { taskResultContent, type ResultDialog } from './result-dialog';
import type { HistoryHandlers } from './work-history';
import { canReply } from '../../core/tasks/task-scheduler';

/** Shows a task's result, with the worker that produced it and the conversation it belongs to; `forReply` puts the cursor in the reply box. */
export function openTaskResult(ctx: PanelContext, results: ResultDialog, taskId: string, forReply = false): void {
  const task = ctx.tasks.getById(taskId);
  if (!task) return;
  const worker = task.assignedWorkerId ? ctx.workers.getById(task.assignedWorkerId)?.record : undefined;
  const content = taskResultContent(task, worker, { taskById: (id) => ctx.tasks.getById(id), replyable: Boolean(ctx.taskControl) && canReply(task) });
  if (forReply) results.showForReply(content, task.id);
  else results.show(content, task.id);
}

/** Sends the user's reply to a finished task's conversation, as a new task of the same worker. */
export function replyToTask(ctx: PanelContext, taskId: string, text: string): void {
  const reply = ctx.taskControl?.reply(taskId, text);
  if (!reply) {
    ctx.notify('This task can no longer take a reply', 'info');
    return;
  }
  ctx.renderSoon();
}

/** Hands a finished task's result to a coworker picked by the user. */
export function forwardTaskResult(ctx: PanelContext, taskId: string): void {
  const task = ctx.tasks.getById(taskId);
  const from = ctx.state.selectedWorkerId;
  if (!task || !task.result || !from) return;
  forwardToCoworker(ctx, taskWork(task), from);
}

/** The campaign work the panel holds: the hub's state and the selected worker's history read. */
export function knownCampaignWork(ctx: PanelContext) {
  const workerId = ctx.state.selectedWorkerId;
  return { state: ctx.campaignState(), fetched: workerId ? ctx.campaignWork.for(workerId) : undefined };
}

/**
 * A campaign job the page does not hold (an earlier campaign's, opened from
 * the milestone timeline), as the companion answers for it; nothing when it
 * knows no such job.
 */
async function fetchCampaignJob(ctx: PanelContext, jobId: string): Promise<CampaignJob | undefined> {
  try {
    const answer = await ctx.campaignOperation(jobId);
    return answer && { job: answer.operation, campaign: answer.campaign };
  } catch (error) {
    ctx.notify(errorMessage(error, 'Unable to load the campaign job'), 'info');
    return undefined;
  }
}

/**
 * Shows a campaign job's result; nothing when the job is unknown. A job the
 * page holds shows at once; the page holds only the start of a long result:
 * the dialog opens with that and takes the whole text when the companion
 * sends it.
 */
export function openCampaignWorkResult(ctx: PanelContext, results: ResultDialog, jobId: string): Promise<void> {
  const known = findCampaignJob(knownCampaignWork(ctx), jobId);
  if (known) return showCampaignJob(ctx, results, known);
  return fetchCampaignJob(ctx, jobId).then((entry) => (entry ? showCampaignJob(ctx, results, entry) : undefined));
}

function showCampaignJob(ctx: PanelContext, results: ResultDialog, entry: CampaignJob): Promise<void> {
  const { job } = entry;
  results.show(campaignJobResultContent(entry, ctx.workers.getById(job.workerId)?.record), job.id);
  if (!isPreviewOnly(job)) return Promise.resolve();
  return ctx.campaignResult(job.id).then(
    (whole) => results.replaceResult(job.id, whole || job.error || 'This job has not produced output yet.'),
    (error) => {
      ctx.notify(errorMessage(error, 'Unable to load the full result'), 'info');
      // A cut start stays; a result the page does not hold cannot be shown.
      if (job.result === undefined) results.replaceResult(job.id, 'The result could not be loaded.');
    },
  );
}

/** Hands a finished campaign job's whole result (fetched, never the preview) to a coworker picked by the user. */
export async function forwardCampaignResult(ctx: PanelContext, jobId: string): Promise<void> {
  const from = ctx.state.selectedWorkerId;
  if (!from) return;
  const entry = findCampaignJob(knownCampaignWork(ctx), jobId) ?? (await fetchCampaignJob(ctx, jobId));
  if (!entry || !hasResult(entry.job)) return;
  let whole: string | undefined;
  try {
    whole = await ctx.campaignResult(jobId);
  } catch (error) {
    ctx.notify(errorMessage(error, 'Unable to load the full result'), 'info');
    return;
  }
  if (!whole) return;
  forwardToCoworker(ctx, { ...campaignWork(entry), result: whole }, from);
}

function forwardToCoworker(ctx: PanelContext, work: ForwardedWork, from: string): void {
  const item = forwardWork(work, from, {
    workers: ctx.workers,
    inbox: ctx.inbox,
    profileOf: (id) => ctx.lanes.get(id),
    onTask: ctx.onTask,
    notify: (message, tone) => ctx.notify(message, tone),
    dialogs: ctx.dialogs,
  });
  if (item) ctx.renderSoon();
}

/** The result dialog's folder button: the companion opens the folder on the desktop. */
export async function openResultFolder(ctx: PanelContext, path: string): Promise<void> {
  try {
    await openWorkspaceFolder(path);
  } catch (error) {
    ctx.notify(errorMessage(error, 'Unable to open folder'), 'info');
  }
}

export function historyHandlers(ctx: PanelContext, results: ResultDialog): HistoryHandlers {
  return {
    open: (taskId) => openTaskResult(ctx, results, taskId),
    reply: (taskId) => openTaskResult(ctx, results, taskId, true),
    forward: (taskId) => forwardTaskResult(ctx, taskId),
    openJob: (jobId) => void openCampaignWorkResult(ctx, results, jobId),
    forwardJob: (jobId) => void forwardCampaignResult(ctx, jobId),
  };
}
