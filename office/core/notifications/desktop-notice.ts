/**
 * What a desktop notification says about one event or a burst of them. The
 * office shows it while the user is elsewhere; one burst makes one
 * notification, never a flood.
 */

export type NoticeKind = 'completed' | 'failed' | 'approval' | 'waiting' | 'review';

export interface NoticeEvent {
  kind: NoticeKind;
  workerId: string;
  workerName: string;
  /** The task, approval or loop the event is about. */
  subject: string;
}

export interface DesktopNotice {
  title: string;
  body: string;
  /** The worker a click selects: the one whose event most needs the user. */
  workerId: string;
  kind: NoticeKind;
}

const SINGLE_TITLE: Record<NoticeKind, (name: string) => string> = {
  completed: (name) => `${name} finished a task`,
  failed: (name) => `${name}'s task failed`,
  approval: (name) => `${name} asks for your approval`,
  waiting: (name) => `${name}'s loop waits for you`,
  review: (name) => `${name}'s campaign work waits for your approval`,
};

const BURST_TITLE: Record<NoticeKind, (count: number, workers: number) => string> = {
  completed: (count, workers) => (workers === count ? `${count} workers finished` : `${count} tasks finished`),
  failed: (count) => `${count} tasks failed`,
  approval: (count) => `${count} approvals wait for you`,
  waiting: (count) => `${count} loops wait for you`,
  review: (count) => `${count} campaign steps wait for your approval`,
};

/** Most urgent first: what a click on a burst should open. */
const URGENCY: readonly NoticeKind[] = ['approval', 'review', 'waiting', 'failed', 'completed'];
const LISTED = 3;

export function composeNotice(events: readonly NoticeEvent[]): DesktopNotice {
  if (events.length === 0) throw new Error('A notice needs at least one event.');
  const target = [...events].sort((a, b) => URGENCY.indexOf(a.kind) - URGENCY.indexOf(b.kind))[0];
  if (events.length === 1) {
    return { title: SINGLE_TITLE[target.kind](target.workerName), body: target.subject, workerId: target.workerId, kind: target.kind };
  }
  const kinds = new Set(events.map((e) => e.kind));
  const workers = new Set(events.map((e) => e.workerId)).size;
  const title = kinds.size === 1 ? BURST_TITLE[target.kind](events.length, workers) : `${events.length} updates from your workers`;
  const lines = events.slice(0, LISTED).map((e) => `${e.workerName}: ${e.subject}`);
  if (events.length > LISTED) lines.push(`and ${events.length - LISTED} more`);
  return { title, body: lines.join('\n'), workerId: target.workerId, kind: target.kind };
}
