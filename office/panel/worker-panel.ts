import { nothing, render } from 'lit-html';
import type { EventBus } from '../core/event-bus';
import { roleLaneLabel } from '../core/roster/roles';
import type { Settings } from '../core/settings';
import type { ToastTone } from '../core/types';
import { attentionHandlers } from './approvals/approval-actions';
import { ApprovalQueue } from './approvals/approvals';
import { subscribePanel } from './bus-subscriptions';
import type {
  ApproveFn,
  LaneProfiles,
  OnDebug,
  OnTask,
  PanelEngine,
  PanelTaskStore,
  PanelWorkerRegistry,
  PanelWorkstationRegistry,
} from './collaborators';
import { composerHandlers, lastWorkspace } from './composer/composer-actions';
import { TemplateDialog } from './composer/template-dialog';
import { historyHandlers, openResultFolder } from './history/history-actions';
import { ResultDialog } from './history/result-dialog';
import { workerTasks } from './history/work-history';
import { presenceWorkstation } from './identity/identity-header';
import { inboxHandlers } from './inbox/inbox-actions';
import { InboxStore } from './inbox/inbox-store';
import { creatorHandlers, inventoryHandlers, pickerHandlers } from './inventory/inventory-actions';
import { applyInventoryFilter, loadCustomItems } from './inventory/inventory-model';
import { DiagnosticsPanel } from './overlays/diagnostics-panel';
import { HoverBadge } from './overlays/hover-badge';
import { Toaster, toastStack } from './overlays/toasts';
import { OverviewPreview, type PreviewFactory } from './overview/overview-preview';
import { assignWorkstationEmployee } from './overview/workstation-assignment';
import type { PanelContext } from './panel-context';
import { initialPanelState, type PanelState } from './panel-state';
import { detailsTemplate, officePlaceholder, type DetailsHandlers } from './panel-template';
import { RenderScheduler } from './render-scheduler';
import { openOffice, openView, togglePanel } from './selection';
import { windowDialogs, type Dialogs } from './shared/dialogs';
import { PanelRegions as R } from './shared/panel-regions';
import { applyView, type PanelViewId } from './views';
import './panel.css';

export const DEBUG_REFRESH_MS = 300;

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
  onDebug: OnDebug;
  approve: ApproveFn;
  /** The scene canvas whose pointer the hover badge follows. */
  canvas?: HTMLElement | null;
  dialogs?: Dialogs;
  requestFrame?: (cb: () => void) => number;
  cancelFrame?: (handle: number) => void;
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
  private readonly root: HTMLElement;
  private readonly panel: HTMLElement;
  private readonly workers: PanelWorkerRegistry;
  private readonly tasks: PanelTaskStore;
  private readonly workstations: PanelWorkstationRegistry;
  private readonly settings: Settings;
  private readonly engine: PanelEngine;
  private readonly onDebug: OnDebug;
  private readonly toaster: Toaster;
  private readonly diagnostics: DiagnosticsPanel;
  private readonly badge: HoverBadge;
  private readonly ctx: PanelContext;
  private readonly handlers: DetailsHandlers;
  /** Ends every DOM listener the panel added outside its own markup. */
  private readonly listening = new AbortController();
  private readonly unsubscribe: () => void;
  private debugTimer: ReturnType<typeof setInterval> | undefined;
  private disposed = false;

  constructor(options: WorkerPanelOptions) {
    const { root, workers, tasks, workstations, lanes, bus, settings } = options;
    const signal = this.listening.signal;
    this.root = root;
    this.workers = workers;
    this.tasks = tasks;
    this.workstations = workstations;
    this.settings = settings;
    this.engine = options.engine;
    this.onDebug = options.onDebug;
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
      dialogs: options.dialogs ?? windowDialogs(root.ownerDocument.defaultView!),
      onTask: options.onTask,
      approve: options.approve,
      notify: (message, tone) => this.notify(message, tone),
      renderWorker: () => this.renders.now(),
      renderSoon: () => this.renders.request(),
      showInventoryView: (view) => this.showInventoryView(view),
      renderPanelVisibility: () => this.renderPanelVisibility(),
      selected: () => this.selected(),
    };
    this.ctx = ctx;
    const templates = new TemplateDialog({
      root,
      briefField: () => this.panel.querySelector<HTMLTextAreaElement>('[data-composer-form] [name="brief"]'),
      signal,
    });
    const results = new ResultDialog({ root, openFolder: (path) => void openResultFolder(ctx, path), signal });
    this.diagnostics = new DiagnosticsPanel({ root, settings, signal });
    this.badge = new HoverBadge({
      root,
      workers,
      laneLabel: roleLaneLabel,
      suppressed: () => this.state.diagnosticsEnabled,
    });
    this.badge.track(options.canvas, signal);
    this.handlers = {
      showView: (view) => openView(ctx, view),
      attention: attentionHandlers(ctx),
      inventory: inventoryHandlers(ctx),
      picker: pickerHandlers(ctx),
      creator: creatorHandlers(ctx),
      composer: composerHandlers(ctx, templates),
      history: historyHandlers(ctx, results),
      inbox: inboxHandlers(ctx),
      toggleDiagnostics: () => this.setDebugEnabled(!this.state.diagnosticsEnabled),
      assignWorkstation: (workerId) => assignWorkstationEmployee(ctx, workerId),
    };

    root.querySelector(`#${R.panelToggle}`)?.addEventListener('click', () => togglePanel(ctx), { signal });
    root.querySelector(`#${R.officeButton}`)?.addEventListener('click', () => openOffice(ctx), { signal });
    root.ownerDocument.defaultView!.addEventListener(
      'keydown',
      (e) => {
        if (e.key !== 'Escape') return;
        results.close();
        templates.close();
      },
      { signal },
    );
    this.unsubscribe = subscribePanel(ctx, { renderMetrics: () => this.renderMetrics(), badge: this.badge });
    this.renderMetrics();
    this.renders.now();
    this.renderPanelVisibility();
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

  // ---- rendering -----------------------------------------------------------

  renderMetrics(): void {
    const all = this.tasks.getAll();
    const set = (id: string, text: string) => {
      const el = this.root.querySelector<HTMLElement>(`#${id}`);
      if (el) el.textContent = text;
    };
    set(R.metricWorkers, String(this.workers.getAll().length));
    set(R.metricActive, String(all.filter((t) => t.status !== 'completed' && t.status !== 'failed').length));
    set(R.metricCompleted, String(all.filter((t) => t.status === 'completed').length));
  }

  /** Rebuilds the panel from state; lit keeps unchanged nodes, so typed text survives. */
  renderWorker(): void {
    if (this.disposed) return;
    if (!this.state.selectedWorkerId) {
      this.preview.dispose();
      const select = (id: string) => this.ctx.bus.emit('WORKER_SELECTED', id);
      render(officePlaceholder(this.workers.getAll().map((c) => c.record), select), this.panel);
      return;
    }
    const selected = this.selected();
    if (!selected) return; // the panel keeps what it shows
    const { controller, profile } = selected;
    const worker = controller.record;
    const workstation = this.state.selectedWorkstationId
      ? this.workstations.getById(this.state.selectedWorkstationId)
      : undefined;
    const assigned = workstation?.assignedWorkerId ? this.workers.getById(workstation.assignedWorkerId)?.record : undefined;
    render(
      detailsTemplate(
        {
          state: this.state,
          worker,
          profile,
          presencePlace: presenceWorkstation(worker, profile, (id) => this.workstations.getById(id)),
          avatar: this.workers.getAvatar?.(worker.id) ?? undefined,
          tasks: workerTasks(this.tasks.getAll(), worker.id),
          inbox: this.inbox.inboxFor(worker.id),
          custom: loadCustomItems(this.settings, worker.id),
          workstation,
          workstationWorker: assigned,
          allWorkers: this.workers.getAll().map((c) => c.record),
          workstationCount: this.workstations.getAll().length,
          approval: this.approvals.first(worker.id),
          lastWorkspace: lastWorkspace(this.settings),
        },
        this.handlers,
      ),
      this.panel,
    );
    if (!this.state.creator) {
      applyView(this.panel, this.state.activeView, Boolean(this.state.activeActionId));
      applyInventoryFilter(this.panel, this.state.inventoryFilter);
    }
    this.refreshRenderHealth();
    this.preview.sync(this.panel, worker.id, workstation?.id);
  }

  /** Makes a panel view the visible one and brings it into sight. */
  showInventoryView(view: PanelViewId): void {
    this.state.activeView = view;
    const shown = applyView(this.panel, view, Boolean(this.state.activeActionId));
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

  /** Every 300 ms while diagnostics are on: three texts and one mark, nothing rebuilt. */
  renderDebug(): void {
    if (!this.state.diagnosticsEnabled) return;
    this.diagnostics.refresh(this.engine.getFps(), this.workers.getAll());
    this.refreshRenderHealth();
  }

  private refreshRenderHealth(): void {
    const tile = this.panel.querySelector<HTMLElement>('[data-render-health]');
    if (tile) tile.textContent = `${Math.round(this.engine.getFps())} FPS`;
  }

  setDebugEnabled(enabled: boolean): void {
    this.state.diagnosticsEnabled = enabled;
    this.diagnostics.setVisible(enabled);
    if (enabled) this.badge.hide();
    // The refresh runs only while there is something to refresh.
    if (enabled && this.debugTimer === undefined && !this.disposed) {
      this.debugTimer = setInterval(() => this.renderDebug(), DEBUG_REFRESH_MS);
    } else if (!enabled) {
      this.stopDebugRefresh();
    }
    this.onDebug(enabled);
    this.renders.now();
    this.showInventoryView('details');
  }

  private stopDebugRefresh(): void {
    clearInterval(this.debugTimer);
    this.debugTimer = undefined;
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
    this.stopDebugRefresh();
    this.renders.cancel();
    this.unsubscribe();
    this.listening.abort();
    this.toaster.dispose();
    this.badge.dispose();
    this.preview.dispose();
    render(nothing, this.panel);
  }
}
