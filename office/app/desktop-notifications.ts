import hosting from '../../hosting.json';
import type { EventBus } from '../core/event-bus';
import { companionCampaignApi, type CampaignApi } from '../hub/campaigns/campaign-api';
import { countAttention, type AttentionCounts } from '../core/notifications/attention-counts';
import type { DesktopNotice } from '../core/notifications/desktop-notice';
import { DesktopNotifier } from '../core/notifications/desktop-notifier';
import { desktopNotificationsEnabled } from '../core/notifications/notification-setting';
import type { Settings } from '../core/settings';
import type { WorkerStatus } from '../core/types';

interface ShellBridge {
  invoke(command: string): Promise<unknown>;
}

export interface DesktopNotificationSources {
  bus: EventBus;
  settings: Settings;
  workers: { getAll(): ReadonlyArray<{ record: { id: string; name: string; status: WorkerStatus } }>; getById(id: string): { record: { name: string } } | undefined };
  tasks: { getById(id: string): { title: string } | undefined };
  loops: { getAll(): ReadonlyArray<{ id: string; name: string; status: string; ownerWorkerId: string }> };
  /** Workers with an approval to answer. */
  approvalWorkerIds: () => readonly string[];
  /** Shows the worker a clicked notification names (its approval unfolded, if it waits for one). */
  showWorker(workerId: string): void;
  /** The page's window and document; the real ones by default. */
  view?: Window;
  /** The companion's campaign state; its own requests by default. */
  campaigns?: Pick<CampaignApi, 'state'>;
}

/** How often the campaign state is asked for while the page is hidden (answered 304 while nothing changed). */
export const CAMPAIGN_LOOK_MS = 15_000;

/**
 * Web notifications, which the shell grants to its own pages and shows on the
 * desktop's notification service (a click shows the window again). In a
 * browser the browser asks the user once. Where there is no Notification API
 * nothing is sent.
 */
export function installDesktopNotifications(sources: DesktopNotificationSources): DesktopNotifier {
  const view = sources.view ?? window;
  const { bus, settings } = sources;
  const NotificationApi = (view as unknown as { Notification?: typeof Notification }).Notification;
  const attended = () => view.document.visibilityState === 'visible' && view.document.hasFocus();

  const show = (notice: DesktopNotice) => {
    if (!NotificationApi || NotificationApi.permission !== 'granted') return;
    const shown = new NotificationApi(notice.title, { body: notice.body, icon: '/brand/brimwick-logo-transparent.png' });
    shown.onclick = () => {
      view.focus();
      sources.showWorker(notice.workerId);
      shown.close();
    };
  };
  if (NotificationApi && NotificationApi.permission === 'default' && desktopNotificationsEnabled(settings)) {
    void NotificationApi.requestPermission().catch(() => undefined);
  }

  const notifier = new DesktopNotifier({
    bus,
    workerName: (id) => sources.workers.getById(id)?.record.name,
    taskTitle: (id) => sources.tasks.getById(id)?.title,
    loops: () => sources.loops.getAll(),
    enabled: () => desktopNotificationsEnabled(settings),
    attended,
    show,
  });
  reportAttentionToTray(sources, view);
  watchCampaigns(notifier, sources.campaigns ?? companionCampaignApi(), () => desktopNotificationsEnabled(settings), view);
  return notifier;
}

/**
 * Campaign steps wait for approval in the companion, and no event says so: while
 * the page is hidden (in the tray) the state is looked at now and then. While
 * it is shown the user sees the office, and the hub asks on its own.
 */
function watchCampaigns(notifier: DesktopNotifier, api: Pick<CampaignApi, 'state'>, enabled: () => boolean, view: Window): void {
  let etag: string | null = null;
  let looking = false;
  let timer: number | undefined;
  const look = async () => {
    if (looking || !enabled()) return;
    looking = true;
    try {
      const answer = await api.state(etag);
      if (answer.changed) {
        etag = answer.etag;
        notifier.campaignOperations(answer.state.operations);
      }
    } catch {
      // The companion is away for a moment: the next look tells.
    } finally {
      looking = false;
    }
  };
  const follow = () => {
    if (view.document.visibilityState === 'hidden') {
      if (timer !== undefined) return;
      void look();
      timer = view.setInterval(() => void look(), CAMPAIGN_LOOK_MS);
    } else if (timer !== undefined) {
      view.clearInterval(timer);
      timer = undefined;
      etag = null;
      notifier.forgetCampaigns();
    }
  };
  view.document.addEventListener('visibilitychange', follow);
  follow();
}

/** The shell's tray title names how many workers work and how many wait for the user. */
function reportAttentionToTray(sources: DesktopNotificationSources, view: Window): void {
  const bridge = (view as unknown as Record<string, unknown>)[hosting.bridgeObject] as ShellBridge | undefined;
  if (!bridge) return;
  let last = '';
  // An outside turn's approval is answered outside the office: it waits until the worker moves on.
  const outsideApprovals = new Set<string>();
  sources.bus.on('OUTSIDE_APPROVAL_REQUESTED', ({ workerId }) => outsideApprovals.add(workerId));
  sources.bus.on('WORKER_STATUS_CHANGED', ({ worker, status }) => status === 'waiting' || outsideApprovals.delete(worker.id));
  const report = () => {
    const counts: AttentionCounts = countAttention({
      workers: sources.workers.getAll().map((w) => w.record),
      approvalWorkerIds: [...sources.approvalWorkerIds(), ...outsideApprovals],
      waitingLoopWorkerIds: sources.loops.getAll().filter((l) => l.status === 'waiting').map((l) => l.ownerWorkerId),
    });
    const command = `tray_status ${counts.working} ${counts.waiting}`;
    if (command === last) return;
    last = command;
    void bridge.invoke(command).catch(() => undefined);
  };
  for (const event of ['WORKER_STATUS_CHANGED', 'WORKER_APPROVAL_REQUIRED', 'OUTSIDE_APPROVAL_REQUESTED', 'TASK_COMPLETED', 'TASK_FAILED', 'LOOPS_CHANGED'] as const) {
    // After the other listeners, so the approvals and statuses are current.
    sources.bus.on(event, () => queueMicrotask(report));
  }
  report();
}
