import { errorMessage } from '../shared/companion-requests';
import type { PanelContext } from '../panel-context';
import type { AttentionHandlers } from './approvals';

/** "Review" on the attention card: unfolds a pending approval, else shows what the worker did. */
export function reviewAttention(ctx: PanelContext): void {
  const workerId = ctx.state.selectedWorkerId;
  if (!workerId) return;
  if (ctx.approvals.first(workerId)) {
    ctx.state.reviewOpen = !ctx.state.reviewOpen;
    ctx.renderWorker();
  } else {
    ctx.showInventoryView('activity');
  }
}

/** Answers the worker's oldest pending approval; Codex goes on (or stops) from there. */
export async function answerApproval(ctx: PanelContext, approved: boolean): Promise<void> {
  const workerId = ctx.state.selectedWorkerId;
  const approval = workerId ? ctx.approvals.first(workerId) : undefined;
  if (!approval || ctx.state.approvalBusy) return;
  ctx.state.approvalBusy = true;
  ctx.renderWorker();
  try {
    await ctx.approve(approval.executionId, approval.approvalId, approved);
    ctx.approvals.remove(approval);
    ctx.state.reviewOpen = Boolean(ctx.approvals.first(approval.workerId));
    ctx.notify(approved ? 'Approval sent' : 'Rejection sent', 'success');
  } catch (error) {
    ctx.notify(errorMessage(error, 'Unable to send approval'), 'info');
  } finally {
    ctx.state.approvalBusy = false;
    ctx.renderWorker();
  }
}

export function attentionHandlers(ctx: PanelContext): AttentionHandlers {
  return {
    review: () => reviewAttention(ctx),
    answer: (approved) => void answerApproval(ctx, approved),
  };
}
