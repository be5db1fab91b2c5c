import { html, nothing, type TemplateResult } from 'lit-html';
import type { TaskRecord, WorkerRecord } from '../../core/types';

const ACTIVE = ['pending', 'assigned', 'in_progress'];

export interface ActivityNumbers {
  total: number;
  completed: number;
  active: number;
  failed: number;
  percentage: number;
  /** Ring stops in degrees: completed arc ends at the first, active at the second. */
  ring: [number, number];
  /** Oldest day first, today last. */
  week: { label: string; count: number; height: number }[];
}

export function activityNumbers(tasks: readonly TaskRecord[], now: Date = new Date()): ActivityNumbers {
  const total = tasks.length;
  const completed = tasks.filter((t) => t.status === 'completed').length;
  const active = tasks.filter((t) => ACTIVE.includes(t.status)).length;
  const c = Math.max(1, total);
  const counts: { label: string; count: number }[] = [];
  const weekday = new Intl.DateTimeFormat(undefined, { weekday: 'narrow' });
  for (let back = 6; back >= 0; back--) {
    const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
    const next = new Date(day.getFullYear(), day.getMonth(), day.getDate() + 1);
    const count = tasks.filter((t) => t.createdAt >= day.getTime() && t.createdAt < next.getTime()).length;
    counts.push({ label: weekday.format(day), count });
  }
  const peak = Math.max(1, ...counts.map((d) => d.count));
  return {
    total,
    completed,
    active,
    failed: total - completed - active,
    percentage: Math.round((completed / c) * 100),
    ring: [(completed / c) * 360, ((completed + active) / c) * 360],
    week: counts.map((d) => ({ ...d, height: Math.max(8, Math.round((d.count / peak) * 100)) })),
  };
}

function timeOfDay(ms: number): string {
  return new Date(ms).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

/** `controls` (stopping the run, removing queued tasks) sit in the active task's card. */
export function activityView(
  worker: WorkerRecord,
  tasks: readonly TaskRecord[],
  dot: string,
  controls: TemplateResult | typeof nothing = nothing,
): TemplateResult {
  const n = activityNumbers(tasks);
  const current = tasks.find((t) => ACTIVE.includes(t.status));
  const ring = `background: conic-gradient(#20bd91 0deg ${n.ring[0]}deg, #8b3be8 ${n.ring[0]}deg ${n.ring[1]}deg, #ef5774 ${n.ring[1]}deg 360deg)`;
  const recent = worker.activityLog.slice(-4).reverse();
  return html`<section class="wp-section" data-view-section="activity">
    <div class="wp-section-head"><h3>Activity</h3><span>Live operations</span></div>
    <div class="wp-metrics">
      <div class="wp-metric" data-metric="tasks"><span>Tasks</span><strong>${n.total}</strong><small>Total assigned</small></div>
      <div class="wp-metric" data-metric="complete"><span>Complete</span><strong>${n.percentage}%</strong><small>${n.completed} delivered</small></div>
      <div class="wp-metric" data-metric="events"><span>Events</span><strong>${worker.activityLog.length}</strong><small>Recorded actions</small></div>
    </div>
    <div class="wp-live-cards">
      <div class="wp-card" data-card="active-task">
        <div class="wp-card-head"><span class="wp-dot" style=${`background:${dot}`}></span>Active task</div>
        ${current
          ? html`<strong>${current.title}</strong><p>Status: ${current.status}</p>
              <small>${worker.currentToolId ? `Using ${worker.currentToolId}` : 'Assigned to worker'}</small>${controls}`
          : html`<strong>No active task</strong><p>Use an inventory skill to start work.</p>
              <small>Ready for an assignment</small>`}
      </div>
      <div class="wp-card" data-card="live-activity">
        <div class="wp-card-head">Live activity</div>
        <strong>${worker.activity || 'Available'}</strong>
        <p>${worker.name} · ${worker.status}</p>
        <div class="wp-signal" aria-hidden="true">${[1, 2, 3, 4, 5].map(() => html`<i></i>`)}</div>
        <small>Updating from office events</small>
      </div>
    </div>
    <div class="wp-card" data-card="workload">
      <div class="wp-card-head">7-day workload<span>Tasks created</span></div>
      <div class="wp-bars">
        ${n.week.map(
          (d) => html`<div class="wp-bar"><span>${d.count}</span><i style=${`height:${d.height}%`} data-height=${d.height}></i><small>${d.label}</small></div>`,
        )}
      </div>
    </div>
    <div class="wp-card" data-card="flow">
      <div class="wp-card-head">Task flow<span>${n.total} total</span></div>
      <div class="wp-ring" style=${ring}><div><strong>${n.percentage}%</strong><small>complete</small></div></div>
      <ul class="wp-legend">
        <li>Completed ${n.completed}</li><li>Active ${n.active}</li><li>Failed ${n.failed}</li>
      </ul>
    </div>
    <div class="wp-card" data-card="timeline">
      <div class="wp-card-head">Recent timeline<span>Newest first</span></div>
      ${recent.length
        ? html`<ol class="wp-timeline">${recent.map((e) => html`<li><time>${timeOfDay(e.timestamp)}</time>${e.message}</li>`)}</ol>`
        : html`<p>Waiting for the next assignment.</p>`}
    </div>
  </section>`;
}
