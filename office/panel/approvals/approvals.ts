import { html, type TemplateResult } from 'lit-html';

export interface PendingApproval {
  workerId: string;
  taskId: string;
  executionId: string;
  approvalId: string;
  message: string;
}

/** Approvals Codex is waiting for, per worker, oldest first. */
export class ApprovalQueue {
  private readonly byWorker = new Map<string, PendingApproval[]>();

  add(approval: PendingApproval): void {
    const list = this.byWorker.get(approval.workerId) ?? [];
    if (!list.some((a) => a.approvalId === approval.approvalId && a.executionId === approval.executionId)) {
      list.push(approval);
    }
    this.byWorker.set(approval.workerId, list);
  }

  /** Every worker with an approval to answer. */
  workerIds(): string[] {
    return [...this.byWorker.keys()];
  }

  first(workerId: string): PendingApproval | undefined {
    return this.byWorker.get(workerId)?.[0];
  }

  remove(approval: PendingApproval): void {
    const list = (this.byWorker.get(approval.workerId) ?? []).filter((a) => a !== approval);
    if (list.length) this.byWorker.set(approval.workerId, list);
    else this.byWorker.delete(approval.workerId);
  }

  /** A run that ended can no longer be answered. */
  dropTask(taskId: string): void {
    for (const [workerId, list] of this.byWorker) {
      const kept = list.filter((a) => a.taskId !== taskId);
      if (kept.length) this.byWorker.set(workerId, kept);
      else this.byWorker.delete(workerId);
    }
  }
}

/** What the attention card's controls do. */
export interface AttentionHandlers {
  /** Unfolds the pending approval, or shows what the worker did. */
  review(): void;
  answer(approved: boolean): void;
}

export function approvalReview(approval: PendingApproval, busy: boolean, on: AttentionHandlers): TemplateResult {
  return html`<div class="wp-approval" data-approval=${approval.approvalId}>
    <p class="wp-approval-message">${approval.message}</p>
    <div class="wp-approval-actions">
      <button type="button" class="wp-primary" data-action="approval-approve" ?disabled=${busy}
        @click=${() => on.answer(true)}>Approve</button>
      <button type="button" data-action="approval-reject" ?disabled=${busy} @click=${() => on.answer(false)}>Reject</button>
    </div></div>`;
}
