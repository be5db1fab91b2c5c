import { hasResult } from '@tellaro/protocol/campaigns';
import type { PanelContext } from '../panel-context';
import { errorMessage, openWorkspaceFolder } from '../shared/companion-requests';
import { campaignJobResultContent, campaignWork, findCampaignJob, isPreviewOnly } from './campaign-work';
import { forwardWork, taskWork, type ForwardedWork } from './forwarding';
import { taskResultContent, type ResultDialog } from './result-dialog';
import type { HistoryHandlers } from './work-history';

/** Shows a task's result, with the worker that produced it. */
export function openTaskResult(ctx: PanelContext, results: ResultDialog, taskId: string): void {
  const task = ctx.tasks.getById(taskId);
  if (!task) return;
  const worker = task.assignedWorkerId ? ctx.workers.getById(task.assignedWorkerId)?.record : undefined;
  results.show(taskResultContent(task, worker));
}

/** Hands a finished task's result to a coworker picked by the user. */
export function forwardTaskResult(ctx: PanelContext, taskId: string): void {
  const task = ctx.tasks.getById(taskId);
  const from = ctx.state.selectedWorkerId;
  if (!task || !task.result || !from) return;
  forwardToCoworker(ctx, taskWork(task), from);
}

/**
 * Shows a campaign job's result; nothing when the campaign state no longer
 * holds it. The state carries only the start of a long result: the dialog
 * opens with that and takes the whole text when the companion sends it.
 */
export function openCampaignWorkResult(ctx: PanelContext, results: ResultDialog, jobId: string): Promise<void> {
  const entry = findCampaignJob(ctx.campaignState(), jobId);
  if (!entry) return Promise.resolve();
  results.show(campaignJobResultContent(entry, ctx.workers.getById(entry.job.workerId)?.record), jobId);
  if (!isPreviewOnly(entry.job)) return Promise.resolve();
  const { job } = entry;
  return ctx.campaignResult(jobId).then(
    (whole) => results.replaceResult(jobId, whole || job.error || 'This job has not produced output yet.'),
    (error) => {
      ctx.notify(errorMessage(error, 'Unable to load the full result'), 'info');
      // A cut start stays; a result the state left out cannot be shown.
      if (job.result === undefined) results.replaceResult(jobId, 'The result could not be loaded.');
    },
  );
}

/** Hands a finished campaign job's whole result (fetched, never the state's preview) to a coworker picked by the user. */
export async function forwardCampaignResult(ctx: PanelContext, jobId: string): Promise<void> {
  const entry = findCampaignJob(ctx.campaignState(), jobId);
  const from = ctx.state.selectedWorkerId;
  if (!entry || !hasResult(entry.job) || !from) return;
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
    forward: (taskId) => forwardTaskResult(ctx, taskId),
    openJob: (jobId) => void openCampaignWorkResult(ctx, results, jobId),
    forwardJob: (jobId) => void forwardCampaignResult(ctx, jobId),
  };
}
