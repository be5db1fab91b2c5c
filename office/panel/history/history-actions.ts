import type { PanelContext } from '../panel-context';
import { errorMessage, openWorkspaceFolder } from '../shared/companion-requests';
import { forwardWork, taskWork } from './forwarding';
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
  const item = forwardWork(taskWork(task), from, {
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
  };
}
