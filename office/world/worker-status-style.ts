import type { WorkerStatus } from '../core/types';

/** The words a figure's status line shows for each status. */
export function statusCaption(status: WorkerStatus | string): string {
  if (status === 'completed') return 'Task complete';
  return status.charAt(0).toUpperCase() + status.slice(1);
}

const STATUS_COLORS: Record<string, string> = {
  idle: '#776E66',
  walking: '#6C83D9',
  working: '#3F8067',
  waiting: '#B8792F',
  completed: '#3F8067',
};

/** Colour of the status line; unknown statuses read as idle. */
export function statusColor(status: WorkerStatus | string): string {
  return STATUS_COLORS[status] ?? STATUS_COLORS.idle;
}

/** The work pulse shows while the worker is busy or has just finished. */
export function showsWorkPulse(status: WorkerStatus | string): boolean {
  return status === 'working' || status === 'completed';
}
