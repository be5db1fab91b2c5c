import { html, nothing, type TemplateResult } from 'lit-html';
import type { TaskRecord } from '../../core/types';
import { campaignJobCard, type CampaignJob } from './campaign-work';
import { canReply } from '../../core/tasks/task-scheduler';

/** The worker's tasks, newest first. */
export function workerTasks(tasks: readonly TaskRecord[], workerId: string): TaskRecord[] {
  return tasks.filter((t) => t.assignedWorkerId === workerId);
}

export function newestTasksFirst(tasks: readonly TaskRecord[]): TaskRecord[] {
  return [...tasks].sort((a, b) => b.createdAt - a.createdAt);
}

export function taskTooltip(task: TaskRecord): string {
  return [task.title, `Status: ${task.status}`, task.description, task.workspacePath ? `Folder: ${task.workspacePath}` : '']
    .filter(Boolean)
    .join('\n');
}

/** "1,234 tokens", in the user's number format. */
export function tokenCount(tokens: number): string {
  return `${tokens.toLocaleString()} ${tokens === 1 ? 'token' : 'tokens'}`;
}

/** The tokens the worker's tasks used, summed; undefined while none reported any. */
export function tokensUsed(tasks: readonly TaskRecord[]): number | undefined {
  const counted = tasks.filter((task) => task.tokens !== undefined);
  return counted.length ? counted.reduce((sum, task) => sum + (task.tokens ?? 0), 0) : undefined;
}

export function canForward(task: TaskRecord): boolean {
  return task.status === 'completed' && Boolean(task.result);
}

/** What the work history's controls do. */
export interface HistoryHandlers {
  /** Shows the task's result dialog. */
  open(taskId: string): void;
  forward(taskId: string): void;
  /** Shows the task's result dialog ready for a reply. */
  reply(taskId: string): void;
  /** Shows a campaign job's result dialog. */
  openJob(jobId: string): void;
  forwardJob(jobId: string): void;
}

function taskCard(task: TaskRecord, on: HistoryHandlers): TemplateResult {
  const date = new Date(task.createdAt).toLocaleDateString();
  // The forward button sits inside the card: its click forwards and goes no further.
  const forward = (event: Event) => {
    event.stopPropagation();
    on.forward(task.id);
  };
  const reply = (event: Event) => {
    event.stopPropagation();
    on.reply(task.id);
  };
  return html`<article class="wp-work-card" data-action="task-card" data-task=${task.id} title=${taskTooltip(task)}
    @click=${() => on.open(task.id)}>
    <span class="wp-glyph">▤</span>
    <div class="wp-item-text"><strong>${task.title}</strong>
      <small>${date} · ${task.status.replace(/_/g, ' ')}${task.tokens !== undefined ? ` · ${tokenCount(task.tokens)}` : ''}</small>
      ${task.workspacePath ? html`<small class="wp-path">${task.workspacePath}</small>` : nothing}
      <span class="wp-type">${task.type}</span></div>
    <div class="wp-work-actions"><span class="wp-link">View job →</span>
      ${canForward(task)
        ? html`<button type="button" data-action="forward-task" data-task=${task.id} @click=${forward}>Forward to coworker →</button>`
        : nothing}
      ${canReply(task) ? html`<button type="button" data-action="reply-task" data-task=${task.id} @click=${reply}>Reply</button>` : nothing}</div>
  </article>`;
}

export function workHistoryView(
  tasks: readonly TaskRecord[],
  jobs: readonly CampaignJob[],
  on: HistoryHandlers,
  olderJobs = 0,
): TemplateResult {
  const cards = newestTasksFirst(tasks);
  // The count names all of the worker's work, also the oldest campaign jobs the list leaves out.
  const count = cards.length + jobs.length + olderJobs;
  const tokens = tokensUsed(cards);
  return html`<section class="wp-section" data-view-section="work">
    <div class="wp-section-head"><h3>Work History</h3><span>${count} jobs${tokens === undefined ? '' : ` · ${tokenCount(tokens)}`}</span></div>
    ${count
      ? html`<div class="wp-work-list">${cards.map((task) => taskCard(task, on))}${jobs.map((job) => campaignJobCard(job, on))}</div>`
      : html`<div class="wp-empty"><span>▤</span><strong>No work yet</strong>
          <p>Every task and campaign job completed by this worker will appear here.</p></div>`}
  </section>`;
}
