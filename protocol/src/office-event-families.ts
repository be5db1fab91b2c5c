/**
 * What the office view does with an office event, decided by its `type`
 * alone: no schema code, so the view's entry chunk can import it freely.
 */
export const OFFICE_EVENT_TYPES = [
  'task.started',
  'tool.started',
  'tool.completed',
  'approval.requested',
  'artifact.created',
  'task.completed',
  'task.failed',
] as const;

export type KnownOfficeEventType = (typeof OFFICE_EVENT_TYPES)[number];

/** Families that describe a runtime's own bookkeeping, not a worker's work. */
export const IGNORED_OFFICE_EVENT_PREFIXES = ['runtime.', 'lane.', 'subagent.', 'verification.'] as const;

export function isIgnoredOfficeEventType(type: string): boolean {
  return IGNORED_OFFICE_EVENT_PREFIXES.some((prefix) => type.startsWith(prefix));
}

/**
 * - `started`: a turn began; the worker takes a new task.
 * - `tool`: the worker uses a tool now.
 * - `approval`: the worker waits for the user.
 * - `artifact`: the task produced something.
 * - `completed` / `failed`: the turn ended.
 * - `activity`: any other type; only its activity text is shown.
 * - `ignored`: bookkeeping the view does not show.
 */
export type OfficeEventFamily = 'started' | 'tool' | 'approval' | 'artifact' | 'completed' | 'failed' | 'activity' | 'ignored';

export function officeEventFamily(type: string): OfficeEventFamily {
  switch (type) {
    case 'task.started':
      return 'started';
    case 'tool.started':
    case 'tool.completed':
      return 'tool';
    case 'approval.requested':
      return 'approval';
    case 'artifact.created':
      return 'artifact';
    case 'task.completed':
      return 'completed';
    case 'task.failed':
      return 'failed';
  }
  return isIgnoredOfficeEventType(type) ? 'ignored' : 'activity';
}

/** The worker every event without a worker id belongs to. */
export const DEFAULT_OFFICE_EVENT_WORKER = 'alex';

const given = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

/**
 * The worker an office event moves: the lane's worker, else `workerId`, else
 * alex. The view and the companion's check of outside events use this one rule.
 */
export function officeEventWorkerId(event: { lane?: unknown; workerId?: unknown }): string {
  const lane = typeof event.lane === 'object' && event.lane !== null ? (event.lane as { workerId?: unknown }) : undefined;
  return given(lane?.workerId) ?? given(event.workerId) ?? DEFAULT_OFFICE_EVENT_WORKER;
}
