import type { CampaignStateReply, OperationReply } from '@tellaro/protocol/campaigns';
import type { EventBus } from '../core/event-bus';
import type { Settings } from '../core/settings';
import type { TaskControl } from '../core/tasks/task-scheduler';
import type { ToastTone } from '../core/types';
import type { ApprovalQueue } from './approvals/approvals';
import type {
  ApproveFn,
  LaneProfile,
  LaneProfiles,
  OnTask,
  PanelLoops,
  PanelTaskStore,
  PanelWorkerController,
  PanelWorkerRegistry,
  PanelWorkstationRegistry,
} from './collaborators';
import type { WorkerCampaignWork } from './history/worker-campaign-work';
import type { InboxStore } from './inbox/inbox-store';
import type { PanelState } from './panel-state';
import type { Dialogs } from './shared/dialogs';
import type { PanelViewId } from './views';

/** The shared state and services each duty of the panel works with. */
export interface PanelContext {
  readonly state: PanelState;
  readonly root: HTMLElement;
  readonly panel: HTMLElement;
  readonly workers: PanelWorkerRegistry;
  readonly tasks: PanelTaskStore;
  readonly workstations: PanelWorkstationRegistry;
  readonly lanes: LaneProfiles;
  readonly bus: EventBus;
  readonly settings: Settings;
  readonly inbox: InboxStore;
  readonly approvals: ApprovalQueue;
  readonly loops: PanelLoops;
  readonly dialogs: Dialogs;
  readonly onTask: OnTask;
  /** Why a brief cannot go to Codex now (it needs a sign-in), or undefined. */
  readonly briefRefusal?: () => string | undefined;
  /** Shows the office hub on its Overview, as the Office button does. */
  showOfficeOverview(): void;
  readonly approve: ApproveFn;
  /** Stops and removes the worker's tasks; without it the panel offers neither. */
  readonly taskControl?: TaskControl;
  notify(message: string, tone: ToastTone): void;
  /** Renders the panel now. */
  renderWorker(): void;
  /** Renders the panel in the next frame, together with anything else asked for meanwhile. */
  renderSoon(): void;
  showInventoryView(view: PanelViewId): void;
  /** Applies the collapsed state to the panel and its toggle. */
  renderPanelVisibility(): void;
  /** The campaign state the office hub fetched last, if any. */
  campaignState(): CampaignStateReply | undefined;
  /** The office studio is editing: clicks on figures and desks belong to it, not to the panel. */
  studioShown(): boolean;
  /** A campaign job's whole result from the companion; the state holds only its start. */
  campaignResult(jobId: string): Promise<string | undefined>;
  /** One campaign job with its campaign from the companion; undefined when it knows no such job. */
  campaignOperation(jobId: string): Promise<OperationReply | undefined>;
  /** The selected worker's campaign work history, read when the Work view opens. */
  readonly campaignWork: WorkerCampaignWork;
  /** The selected worker with its lane, when both exist. */
  selected(): { controller: PanelWorkerController; profile: LaneProfile } | undefined;
}
