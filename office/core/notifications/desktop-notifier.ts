import type { EventBus } from '../event-bus';
import type { TaskRecord } from '../types';
import type { DesktopNotice, NoticeEvent } from './desktop-notice';
import { NoticeBatcher, type NoticeTimers } from './notice-batcher';

interface LoopView {
  id: string;
  name: string;
  status: string;
  ownerWorkerId: string;
}

interface CampaignOperationView {
  id: string;
  workerId: string;
  title: string;
  status: string;
}

export interface DesktopNotifierOptions {
  bus: EventBus;
  workerName(workerId: string): string | undefined;
  taskTitle(taskId: string): string | undefined;
  loops(): readonly LoopView[];
  /** The user's switch in Settings. */
  enabled(): boolean;
  /** True while the user looks at the office (the window shown and focused): then nothing is sent. */
  attended(): boolean;
  show(notice: DesktopNotice): void;
  /** A burst: events within this long of its first make one notification. */
  burstMs?: number;
  timers?: NoticeTimers;
}

export const DEFAULT_BURST_MS = 1500;

/**
 * Turns the office's own events into desktop notices: a task of any origin
 * (brief, loop, command plan, outside tool, terminal session) that completes
 * or fails, Codex asking for an approval, a loop or a campaign step that waits for the user.
 */
export class DesktopNotifier {
  private readonly batcher: NoticeBatcher;
  private readonly waitingLoops = new Set<string>();
  /** Campaign operations awaiting approval at the last look; undefined before the first. */
  private awaitingOperations: Set<string> | undefined;

  constructor(private readonly options: DesktopNotifierOptions) {
    this.batcher = new NoticeBatcher({ windowMs: options.burstMs ?? DEFAULT_BURST_MS, deliver: (notice) => this.deliver(notice), timers: options.timers });
    for (const loop of options.loops()) if (loop.status === 'waiting') this.waitingLoops.add(loop.id);
    const { bus } = options;
    bus.on('TASK_COMPLETED', (task) => this.taskEvent('completed', task));
    bus.on('TASK_FAILED', ({ task }) => this.taskEvent('failed', task));
    bus.on('WORKER_APPROVAL_REQUIRED', ({ workerId, taskId, message }) =>
      this.add({ kind: 'approval', workerId, subject: options.taskTitle(taskId) ?? message ?? 'An approval' }),
    );
    bus.on('OUTSIDE_APPROVAL_REQUESTED', ({ workerId, subject }) => this.add({ kind: 'approval', workerId, subject }));
    bus.on('LOOPS_CHANGED', () => this.loopsChanged());
  }

  /**
   * The campaign operations as the companion lists them now: one that has come
   * to await the user's approval since the last look is told of. What awaited
   * it at the first look the user has been told of before.
   */
  campaignOperations(operations: readonly CampaignOperationView[]): void {
    const awaiting = new Set(operations.filter((o) => o.status === 'awaiting_approval').map((o) => o.id));
    const before = this.awaitingOperations;
    this.awaitingOperations = awaiting;
    if (!before) return;
    for (const operation of operations) {
      if (awaiting.has(operation.id) && !before.has(operation.id)) {
        this.add({ kind: 'review', workerId: operation.workerId, subject: operation.title });
      }
    }
  }

  /** The next look at the campaigns is a first one again (the user has seen the office meanwhile). */
  forgetCampaigns(): void {
    this.awaitingOperations = undefined;
  }

  private taskEvent(kind: 'completed' | 'failed', task: TaskRecord): void {
    if (task.assignedWorkerId) this.add({ kind, workerId: task.assignedWorkerId, subject: task.title });
  }

  private loopsChanged(): void {
    const waiting = new Set<string>();
    for (const loop of this.options.loops()) {
      if (loop.status !== 'waiting') continue;
      waiting.add(loop.id);
      if (!this.waitingLoops.has(loop.id)) this.add({ kind: 'waiting', workerId: loop.ownerWorkerId, subject: loop.name });
    }
    this.waitingLoops.clear();
    for (const id of waiting) this.waitingLoops.add(id);
  }

  private add(event: Omit<NoticeEvent, 'workerName'>): void {
    if (!this.options.enabled() || this.options.attended()) return;
    this.batcher.add({ ...event, workerName: this.options.workerName(event.workerId) ?? event.workerId });
  }

  private deliver(notice: DesktopNotice): void {
    // Switched off, or the user came back, while the burst gathered.
    if (this.options.enabled() && !this.options.attended()) this.options.show(notice);
  }
}
