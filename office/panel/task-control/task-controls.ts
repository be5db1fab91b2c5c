import { html, nothing, type TemplateResult } from 'lit-html';
import type { TaskControl } from '../../core/tasks/task-scheduler';
import type { TaskRecord, WorkerRecord } from '../../core/types';
import type { PanelContext } from '../panel-context';

/** What the worker's run controls do. */
export interface TaskControlHandlers {
  stop(taskId: string): void;
  remove(taskId: string): void;
}

/** The worker's work the user can still change: the run it can stop, the tasks waiting behind it. */
export interface WorkerRunState {
  stoppable?: TaskRecord;
  queued: TaskRecord[];
}

export function workerRunState(
  control: TaskControl | undefined,
  worker: WorkerRecord,
  tasks: readonly TaskRecord[],
): WorkerRunState {
  if (!control) return { queued: [] };
  const current = worker.currentTaskId ? tasks.find((t) => t.id === worker.currentTaskId) : undefined;
  return {
    stoppable: current && control.isStoppable(current.id) ? current : undefined,
    queued: tasks.filter((t) => t.status === 'assigned' && control.isQueued(t.id)),
  };
}

export function taskControlHandlers(ctx: PanelContext): TaskControlHandlers {
  return {
    stop(taskId) {
      // A run that ended meanwhile has nothing left to stop; the next render drops the button.
      if (ctx.taskControl?.stopTask(taskId)) ctx.renderSoon();
    },
    remove(taskId) {
      const task = ctx.tasks.getById(taskId);
      if (ctx.taskControl?.removeQueuedTask(taskId)) ctx.notify(`Removed “${task?.title ?? 'task'}” from the queue`, 'info');
      ctx.renderSoon();
    },
  };
}

/** The running task's Stop button and the queued tasks with their Remove buttons. */
export function runControls(run: WorkerRunState, on: TaskControlHandlers): TemplateResult | typeof nothing {
  if (!run.stoppable && run.queued.length === 0) return nothing;
  const stoppable = run.stoppable;
  return html`<div class="wp-run-controls" data-run-controls>
    ${stoppable
      ? html`<button type="button" class="wp-button wp-stop" data-action="task-stop" data-task=${stoppable.id}
          @click=${() => on.stop(stoppable.id)}>Stop</button>`
      : nothing}
    ${run.queued.length
      ? html`<ol class="wp-queue" aria-label="Queued tasks">
          ${run.queued.map(
            (t) => html`<li data-queued-task=${t.id}><span>${t.title}</span>
              <button type="button" class="wp-button" data-action="task-remove" data-task=${t.id}
                @click=${() => on.remove(t.id)}>Remove</button></li>`,
          )}
        </ol>`
      : nothing}
  </div>`;
}
