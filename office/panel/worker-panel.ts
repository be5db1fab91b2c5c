import { nothing, render } from 'lit-html';
import type { OfficeCommandPlan } from '@tellaro/protocol/office-commands';
import type { EventBus } from '../core/event-bus';
import { LazyPart } from '../core/lazy-part';
import { roleLaneLabel } from '../core/roster/roles';
import type { Settings } from '../core/settings';
import type { TaskControl } from '../core/tasks/task-scheduler';
import type { ToastTone } from '../core/types';
import { attentionHandlers } from './approvals/approval-actions';
import { ApprovalQueue } from './approvals/approvals';
import { subscribePanel } from './bus-subscriptions';
import type {
  ApproveFn,
  HubServices,
  LaneProfiles,
  OfficeHubPort,
  OnDebug,
  OnTask,
  PanelEngine,
  PanelLoops,
  PanelTaskStore,
  PanelWorkerRegistry,
  PanelWorkstationRegistry,
} from './collaborators';
import { composerHandlers } from './composer/composer-actions';
import { TemplateDialog } from './composer/template-dialog';
import { historyHandlers, openCampaignWorkResult, openResultFolder } from './history/history-actions';
import { ResultDialog } from './history/result-dialog';
import { WorkerCampaignWork } from './history/worker-campaign-work';
import type { AgentCreator } from './creator/agent-creator';
import { handleAvatarFile } from './identity/avatar';
import { faceHandlers } from './identity/face-editor';
import type { IdentityEditor } from './identity/identity-editor';
import { inboxHandlers } from './inbox/inbox-actions';
import { InboxStore } from './inbox/inbox-store';
import { creatorHandlers, inventoryHandlers, pickerHandlers } from './inventory/inventory-actions';
import { applyInventoryFilter } from './inventory/inventory-model';
import { loopCardHandlers } from './loops/loop-actions';
import { closeLoopBuilder, loopBuilderHandlers } from './loops/loop-builder-actions';
import { DiagnosticsMode } from './overlays/diagnostics-mode';
import { DiagnosticsPanel } from './overlays/diagnostics-panel';
import { HoverBadge } from './overlays/hover-badge';
import { noticeStorageFailures } from './overlays/storage-notice';
import { Toaster, toastStack } from './overlays/toasts';
import { OverviewPreview, type PreviewFactory } from './overview/overview-preview';
import { assignWorkstationEmployee } from './overview/workstation-assignment';
import { StationTools } from './station-tools/station-tools';
import { detailsModel } from './details-model';
import type { PanelContext } from './panel-context';
import { initialPanelState, type PanelState } from './panel-state';
import { detailsTemplate, officePlaceholder, type DetailsHandlers } from './panel-template';
import { RenderScheduler } from './render-scheduler';
import { taskControlHandlers } from './task-control/task-controls';
import { openOffice, openView, togglePanel } from './selection';
import { postOfficeCommands } from './shared/companion-requests';
import { windowDialogs, type Dialogs } from './shared/dialogs';
import { PanelRegions as R } from './shared/panel-regions';
import { renderTopBarMetrics } from './top-bar-metrics';
import { applyView, viewOf, type PanelViewId } from './views';
import './panel.css';

export interface WorkerPanelOptions {
  /** The page holding the panel's regions. */
  root: HTMLElement;
  workers: PanelWorkerRegistry;
  tasks: PanelTaskStore;
  workstations: PanelWorkstationRegistry;
  lanes: LaneProfiles;
  bus: EventBus;
  settings: Settings;
  /** Where the diagnostics read the frame rate. */
  engine: PanelEngine;
  /** Builds the overview's live previews. */
  previews: PreviewFactory;
  onTask: OnTask;
  /** Why a brief cannot go to Codex now (it needs a sign-in), or undefined. */
  briefRefusal?: () => string | undefined;
  onDebug: OnDebug;
  approve: ApproveFn;
  /** Stores, runs and answers the office's loops. */
  loops: PanelLoops;
  /** Stops a worker's running task and removes queued ones. */
  taskControl?: TaskControl;
  /** The scene canvas whose pointer the hover badge follows. */
  canvas?: HTMLElement | null;
  dialogs?: Dialogs;
  /** Creates the office hub shown while no worker is selected; without it a plain worker list is shown. */
  hub?: (services: HubServices) => OfficeHubPort;
  /** Sends an office command plan to the companion; throws with the sentence to show. */
  sendOfficeCommands?: (plan: OfficeCommandPlan) => Promise<void>;
  requestFrame?: (cb: () => void) => number;
  cancelFrame?: (handle: number) => void;
  /** The tool loadout's waits between attempts to reach a starting companion; tests shorten them. */
  retryWait?: (ms: number) => Promise<void>;
}

/**
 * The worker panel's composition root: owns the panel state, builds each
 * duty's handlers once, renders at most once per frame for bursts of office
 * events, and undoes all of it on dispose.
 */
export class WorkerPanel {
  readonly state: PanelState;
  readonly inbox: InboxStore;
  readonly approvals = new ApprovalQueue();
  readonly renders: RenderScheduler;
  readonly preview: OverviewPreview;
  readonly stationTools: StationTools;
  private readonly root: HTMLElement;
  private readonly panel: HTMLElement;
  private readonly workers: PanelWorkerRegistry;
  private readonly tasks: PanelTaskStore;
  private readonly workstations: PanelWorkstationRegistry;
  private readonly toaster: Toaster;
  private readonly diagnostics: DiagnosticsMode;
  private readonly badge: HoverBadge;
  private readonly ctx: PanelContext;
  private readonly handlers: DetailsHandlers;
  readonly hub: OfficeHubPort | undefined;
  /** Ends every DOM listener the panel added outside its own markup. */
  private readonly listening = new AbortController();
  private readonly unsubscribe: () => void;
  private readonly stopStorageNotice: () => void;
  private disposed = false;
  /** Both dialogs load at their first opening. */
  readonly identityEditor: LazyPart<IdentityEditor>;
  readonly agentCreator: LazyPart<AgentCreator>;
  private readonly renderMetrics: () => void;

  constructor(options: WorkerPanelOptions) {
    const { root, workers, tasks, workstations, lanes, bus, settings } = options;
    const signal = this.listening.signal;
    this.root = root;
    this.workers = workers;
    this.tasks = tasks;
    this.workstations = workstations;
    this.state = initialPanelState(settings);
    this.inbox = new InboxStore({ settings });
    this.panel = root.querySelector<HTMLElement>(`#${R.workerPanel}`) ?? this.createPanelRegion();
    this.toaster = new Toaster(toastStack(root));
    this.renders = new RenderScheduler({
      render: () => this.renderWorker(),
      requestFrame: options.requestFrame,
      cancelFrame: options.cancelFrame,
    });
    this.preview = new OverviewPreview(options.previews);
    const ctx: PanelContext = {
      state: this.state,
      root,
      panel: this.panel,
      workers,
      tasks,
      workstations,
      lanes,
      bus,
      settings,
      inbox: this.inbox,
      approvals: this.approvals,
      loops: options.loops,
      dialogs: options.dialogs ?? windowDialogs(root.ownerDocument.defaultView!),
      onTask: options.onTask,
      briefRefusal: options.briefRefusal,
      showOfficeOverview: () => {
        this.hub?.reset();
        openOffice(ctx);
      },
      approve: options.approve,
      taskControl: options.taskControl,
      notify: (message, tone) => this.notify(message, tone),
      renderWorker: () => this.renders.now(),
      renderSoon: () => this.renders.request(),
      showInventoryView: (view) => this.showInventoryView(view),
      renderPanelVisibility: () => this.renderPanelVisibility(),
      selected: () => this.selected(),
      campaignState: () => this.hub?.campaignState,
      studioShown: () => this.hub?.studioShown?.() ?? false,
      campaignResult: (jobId) => this.hub?.campaignResult(jobId) ?? Promise.reject(new Error('Campaign companion is unavailable')),
      campaignOperation: (jobId) => this.hub?.campaignOperation(jobId) ?? Promise.resolve(undefined),
      campaignWork: new WorkerCampaignWork({
        load: (workerId) => this.hub?.campaignWork(workerId) ?? Promise.reject(new Error('Campaign companion is unavailable')),
        loaded: (workerId) => {
          if (this.state.selectedWorkerId === workerId) this.renders.now();
        },
      }),
    };
    this.ctx = ctx;
    this.stationTools = new StationTools(ctx, options.retryWait);
    const templates = new TemplateDialog({
      root,
      briefField: () => this.panel.querySelector<HTMLTextAreaElement>('[data-composer-form] [name="brief"]'),
      signal,
    });
    const results = new ResultDialog({ root, openFolder: (path) => void openResultFolder(ctx, path), signal });
    this.hub = options.hub?.({
      requestRender: () => this.renders.now(),
      notify: (message, tone) => this.notify(message, tone),
      openCampaignWork: (jobId) => openCampaignWorkResult(ctx, results, jobId),
      openAgentCreator: () => this.openAgentCreator(),
    });
    this.badge = new HoverBadge({
      root,
      workers,
      laneLabel: roleLaneLabel,
      suppressed: () => this.state.diagnosticsEnabled,
    });
    this.badge.track(options.canvas, signal);
    this.diagnostics = new DiagnosticsMode({
      state: this.state,
      panel: this.panel,
      window: new DiagnosticsPanel({ root, settings, signal }),
      badge: this.badge,
      engine: options.engine,
      workers,
      onDebug: options.onDebug,
    });
    this.handlers = {
      showView: (view) => openView(ctx, view),
      attention: attentionHandlers(ctx),
      inventory: inventoryHandlers(ctx),
      picker: pickerHandlers(ctx),
      creator: creatorHandlers(ctx),
      composer: composerHandlers(ctx, templates),
      history: historyHandlers(ctx, results),
      inbox: inboxHandlers(ctx),
      tasks: taskControlHandlers(ctx),
      loops: loopCardHandlers(ctx),
      loopBuilder: loopBuilderHandlers(ctx),
      toggleDiagnostics: () => this.setDebugEnabled(!this.state.diagnosticsEnabled),
      assignWorkstation: (workerId) => assignWorkstationEmployee(ctx, workerId),
      toggleWorkstationTools: () => this.stationTools.toggle(),
      face: faceHandlers({
        workers,
        settings,
        notify: (message, tone) => this.notify(message, tone),
        render: () => this.renders.now(),
      }),
      identity: {
        rename: (workerId) => this.identityEditor.use((editor) => !this.disposed && editor.open(workerId)),
        chooseAvatar: (workerId, file) =>
          void handleAvatarFile(
            {
              setAvatar: (id, dataUrl) => workers.setAvatar?.(id, dataUrl),
              notify: (message, tone) => this.notify(message, tone),
              render: () => this.renders.now(),
            },
            workerId,
            file,
          ),
      },
    };
    this.agentCreator = new LazyPart({
      load: async () => {
        const { AgentCreator } = await import('./creator/agent-creator');
        return new AgentCreator({
          root,
          workers,
          lanes,
          settings,
          notify: (message, tone) => this.notify(message, tone),
          joined: (workerId) => {
            bus.emit('WORKER_SELECTED', workerId);
            this.refreshAfterOfficeChange();
          },
          preview: options.previews.agent?.bind(options.previews),
        });
      },
      failed: () => this.notify('Unable to open the agent creator', 'info'),
    });
    this.identityEditor = new LazyPart({
      load: async () => {
        const { IdentityEditor } = await import('./identity/identity-editor');
        return new IdentityEditor({
          root,
          workers,
          lanes,
          send: options.sendOfficeCommands ?? ((plan) => postOfficeCommands(plan, 'Unable to save aliases')),
          notify: (message, tone) => this.notify(message, tone),
          render: () => this.renders.now(),
        });
      },
      failed: () => this.notify('Unable to open the identity editor', 'info'),
    });

    root.querySelector(`#${R.panelToggle}`)?.addEventListener('click', () => togglePanel(ctx), { signal });
    root.querySelector(`#${R.officeButton}`)?.addEventListener(
      'click',
      () => ctx.showOfficeOverview(),
      { signal },
    );
    root.ownerDocument.defaultView!.addEventListener(
      'keydown',
      (e) => {
        if (e.key !== 'Escape') return;
        results.close();
        templates.close();
        closeLoopBuilder(ctx);
      },
      { signal },
    );
    const renderMetrics = () => renderTopBarMetrics(root, workers, tasks);
    this.renderMetrics = renderMetrics;
    this.unsubscribe = subscribePanel(ctx, { renderMetrics, badge: this.badge });
    this.stopStorageNotice = noticeStorageFailures(settings, (message, tone) => this.notify(message, tone));
    renderMetrics();
    this.renders.now();
    this.renderPanelVisibility();
  }

  openAgentCreator(): void {
    this.agentCreator.use((creator) => !this.disposed && creator.open());
  }

  private createPanelRegion(): HTMLElement {
    const panel = this.root.ownerDocument.createElement('aside');
    panel.id = R.workerPanel;
    panel.className = 'worker-panel';
    this.root.append(panel);
    return panel;
  }

  private selected() {
    const id = this.state.selectedWorkerId;
    const controller = id ? this.workers.getById(id) : undefined;
    const profile = id ? this.ctx.lanes.get(id) : undefined;
    return controller && profile ? { controller, profile } : undefined;
  }

  notify(message: string, tone: ToastTone = 'info'): void {
    this.toaster.notify(message, tone);
  }

  /** Selects the worker and, when it waits for an approval, unfolds it: what a click on its notification asks for. */
  showWorker(workerId: string): void {
    this.ctx.bus.emit('WORKER_SELECTED', workerId);
    if (this.state.selectedWorkerId !== workerId || !this.approvals.first(workerId)) return;
    this.state.reviewOpen = true;
    this.renderWorker();
  }

  // ---- rendering -----------------------------------------------------------

  /** After workers or workstations were added from outside the panel: the counters, then what is shown. */
  refreshAfterOfficeChange(): void {
    this.renderMetrics();
    this.renders.now();
  }

  /** Rebuilds the panel from state; lit keeps unchanged nodes, so typed text survives. */
  renderWorker(): void {
    if (this.disposed) return;
    if (!this.state.selectedWorkerId) {
      if (this.hub) {
        this.hub.render(this.panel, this.preview.host);
        return;
      }
      this.preview.dispose();
      const select = (id: string) => this.ctx.bus.emit('WORKER_SELECTED', id);
      render(officePlaceholder(this.workers.getAll().map((c) => c.record), select, () => this.openAgentCreator()), this.panel);
      return;
    }
    const selected = this.selected();
    if (!selected) return; // the panel keeps what it shows
    this.hub?.hide();
    // Another worker's details in the Work view: that worker's campaign work is read once.
    const workerId = selected.controller.record.id;
    if (viewOf(workerId, this.state.activeView) === 'work' && !this.ctx.campaignWork.covers(workerId)) this.ctx.campaignWork.open(workerId);
    const model = detailsModel(this.ctx, selected);
    render(detailsTemplate(model, this.handlers), this.panel);
    if (!this.state.creator && !this.state.loopBuilder) {
      applyView(this.panel, viewOf(model.worker.id, this.state.activeView), Boolean(this.state.activeActionId));
      applyInventoryFilter(this.panel, this.state.inventoryFilter);
    }
    this.diagnostics.refreshRenderHealth();
    this.preview.sync(this.panel, model.worker.id, model.workstation?.id);
    this.stationTools.sync(this.panel, model.workstation?.id);
  }

  /** Makes a panel view the visible one and brings it into sight. */
  showInventoryView(view: PanelViewId): void {
    this.state.activeView = view;
    const workerId = this.state.selectedWorkerId ?? '';
    // Opening the Work view reads the worker's campaign work afresh.
    if (workerId && viewOf(workerId, view) === 'work') this.ctx.campaignWork.open(workerId);
    const shown = applyView(this.panel, viewOf(workerId, view), Boolean(this.state.activeActionId));
    if (view === 'overview') this.preview.resize();
    shown?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  }

  renderPanelVisibility(): void {
    const collapsed = this.state.panelCollapsed;
    this.panel.classList.toggle('collapsed', collapsed);
    const toggle = this.root.querySelector<HTMLElement>(`#${R.panelToggle}`);
    if (!toggle) return;
    toggle.classList.toggle('collapsed', collapsed);
    toggle.textContent = collapsed ? '‹' : '›';
    const label = collapsed ? 'Expand worker panel' : 'Collapse worker panel';
    toggle.title = label;
    toggle.setAttribute('aria-label', label);
    toggle.setAttribute('aria-expanded', String(!collapsed));
  }

  // ---- diagnostics -----------------------------------------------------------

  setDebugEnabled(enabled: boolean): void {
    this.diagnostics.set(enabled);
    this.renders.now();
    this.showInventoryView('details');
  }

  // ---- teardown ----------------------------------------------------------------

  /**
   * Stops everything the panel started: the diagnostics refresh, a render
   * waiting for its frame, toast timers, bus subscriptions, page listeners
   * and the live preview. The panel's region is left empty.
   */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.diagnostics.dispose();
    this.renders.cancel();
    this.unsubscribe();
    this.stopStorageNotice();
    this.listening.abort();
    this.identityEditor.current?.close();
    this.agentCreator.current?.close();
    this.toaster.dispose();
    this.badge.dispose();
    this.preview.dispose();
    this.hub?.dispose();
    render(nothing, this.panel);
  }
}
