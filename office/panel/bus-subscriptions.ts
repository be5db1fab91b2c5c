import type { HoverBadge } from './overlays/hover-badge';
import type { PanelContext } from './panel-context';
import { selectWorker, selectWorkstation } from './selection';

/** Office events the panel redraws on; in bursts they share one render per frame. */
const REDRAW_EVENTS = [
  'WORKER_STATUS_CHANGED',
  'TOOL_EXECUTION_STARTED',
  'TOOL_EXECUTION_PROGRESS',
  'TOOL_EXECUTION_COMPLETED',
  'TOOL_RESULT',
  'TASK_ASSIGNED',
  'TASK_STARTED',
  'TASK_REMOVED',
  'LOOPS_CHANGED',
] as const;

/** Subscribes the panel to the office's bus; the returned function ends every subscription. */
export function subscribePanel(
  ctx: PanelContext,
  services: {
    renderMetrics(): void;
    badge: HoverBadge;
  },
): () => void {
  const { bus, approvals } = ctx;
  const later = () => ctx.renderSoon();
  const subscriptions = [
    bus.on('WORKER_SELECTED', (id) => ctx.studioShown() || selectWorker(ctx, id)),
    bus.on('WORKSTATION_SELECTED', (id) => ctx.studioShown() || selectWorkstation(ctx, id)),
    ...REDRAW_EVENTS.map((event) => bus.on(event, later)),
    bus.on('TASK_COMPLETED', (task) => {
      approvals.dropTask(task.id);
      later();
    }),
    bus.on('TASK_FAILED', ({ task }) => {
      approvals.dropTask(task.id);
      later();
    }),
    bus.on('WORKER_EXECUTION_COMPLETED', ({ taskId }) => approvals.dropTask(taskId)),
    bus.on('WORKER_APPROVAL_REQUIRED', (a) => {
      approvals.add({ ...a, message: a.message ?? '' });
      later();
    }),
    bus.on('METRICS_CHANGED', services.renderMetrics),
    bus.on('NOTIFY', ({ message, tone }) => ctx.notify(message, tone)),
    bus.on('WORKER_HOVER_CHANGED', ({ workerId, hovered }) => services.badge.onHoverChanged(workerId, hovered)),
  ];
  return () => {
    for (const unsubscribe of subscriptions) unsubscribe();
  };
}
