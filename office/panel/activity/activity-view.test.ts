// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { render } from 'lit-html';
import type { TaskRecord, TaskStatus, WorkerRecord } from '../../core/types';
import { activityNumbers, activityView } from './activity-view';

const NOW = new Date(2026, 11, 14, 15, 0);
const DAY = 24 * 3600 * 1000;

function task(status: TaskStatus, daysAgo = 0, title = `t-${status}`): TaskRecord {
  return { id: title + daysAgo, title, description: '', type: 'development', status, createdAt: NOW.getTime() - daysAgo * DAY };
}

const worker: WorkerRecord = {
  id: 'alex',
  name: 'Alex',
  role: 'developer',
  status: 'idle',
  capabilities: [],
  activityLog: [],
};

describe('activity dashboard', () => {
  it('shows a worker without tasks at 0 %, a ring all in the failed colour and seven minimum bars', () => {
    const n = activityNumbers([], NOW);
    expect(n).toMatchObject({ total: 0, completed: 0, active: 0, failed: 0, percentage: 0, ring: [0, 0] });
    expect(n.week.map((d) => [d.count, d.height])).toEqual(Array(7).fill([0, 8]));
  });

  it('computes completion, ring stops and the week from the worker\'s tasks', () => {
    const tasks = [
      task('completed', 0),
      task('completed', 0, 'b'),
      task('completed', 2),
      task('in_progress', 0),
      task('pending', 6),
      task('failed', 1),
      task('assigned', 9), // older than the week: counted in totals only
    ];
    const n = activityNumbers(tasks, NOW);
    expect(n.total).toBe(7);
    expect(n.completed).toBe(3);
    expect(n.active).toBe(3);
    expect(n.failed).toBe(1);
    expect(n.percentage).toBe(43);
    expect(n.ring[0]).toBeCloseTo((3 / 7) * 360);
    expect(n.ring[1]).toBeCloseTo((6 / 7) * 360);
    // Oldest day first, today last: 6 days ago 1, 2 days ago 1, yesterday 1, today 3.
    expect(n.week.map((d) => d.count)).toEqual([1, 0, 0, 0, 1, 1, 3]);
    expect(n.week.map((d) => d.height)).toEqual([33, 8, 8, 8, 33, 33, 100]);
  });

  it('renders the active task, the live activity and the newest four log entries first', () => {
    const busy: WorkerRecord = {
      ...worker,
      status: 'working',
      activity: 'Running tests',
      currentToolId: 'Codex',
      activityLog: [1, 2, 3, 4, 5].map((i) => ({ timestamp: NOW.getTime() + i * 60000, message: `step ${i}` })),
    };
    const host = document.createElement('div');
    render(activityView(busy, [task('completed', 1), task('in_progress', 0, 'Fix Bug: crash')], '#00cde4'), host);
    const active = host.querySelector('[data-card="active-task"]')!.textContent!;
    expect(active).toContain('Fix Bug: crash');
    expect(active).toContain('Status: in_progress');
    expect(active).toContain('Using Codex');
    expect(host.querySelector('[data-card="live-activity"]')!.textContent).toContain('Alex · working');
    expect([...host.querySelectorAll('.wp-timeline li')].map((li) => li.textContent!.replace(/^.*?step/, 'step'))).toEqual([
      'step 5',
      'step 4',
      'step 3',
      'step 2',
    ]);
    expect(host.querySelector('[data-metric="events"] strong')!.textContent).toBe('5');
  });
});
