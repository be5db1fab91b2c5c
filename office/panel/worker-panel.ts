import { render } from 'lit-html';
import type { Scene } from '@babylonjs/core/scene';
import type { EventBus } from '../core/event-bus';
import { officeLaneProfiles } from '../core/lanes/office-lanes';
import { PageRegions as R } from '../app/page-regions';
import { roleLaneLabel } from '../core/roster/roles';
import { SettingsKeys, writeText } from '../core/settings';
import type { ToastTone } from '../core/types';
import { ApprovalQueue } from './approvals/approvals';
import { subscribePanel } from './bus-subscriptions';
import { dispatchClick, type ClickRoute } from './click-dispatch';
import { panelClickRoutes } from './click-routes';
import type {
  ApproveFn,
  LaneProfiles,
  OnCreateWorkstation,
  OnDebug,
  OnTask,
  PanelEngine,
  PanelTaskStore,
  PanelWorkerRegistry,
  PanelWorkstationRegistry,
} from './collaborators';
import { errorMessage, openWorkspaceFolder, postApproval } from './shared/companion-requests';
import { handleActionSubmit, lastWorkspace } from './composer/composer-actions';
import { DiagnosticsPanel } from './overlays/diagnostics-panel';
import { windowDialogs, type Dialogs } from './shared/dialogs';
import { forwardWork, taskWork } from './history/forwarding';
import { HoverBadge } from './overlays/hover-badge';
import { presenceWorkstation } from './identity/identity-header';
import { InboxStore } from './inbox/inbox-store';
import { applyInventoryFilter, loadCustomItems } from './inventory/inventory-model';
import { babylonPreviews, OverviewPreview, type PreviewFactory } from './overview/overview-preview';
import type { PanelContext } from './panel-context';
import { initialPanelState, type PanelState } from './panel-state';
import { detailsTemplate, officePlaceholder } from './panel-template';
import { RenderScheduler } from './render-scheduler';
import { ResultDialog, taskResultContent } from './history/result-dialog';
import { openOffice } from './selection';
import { TemplateDialog } from './composer/template-dialog';
import { Toaster, toastStack } from './overlays/toasts';
import { applyView, type PanelViewId } from './views';
import { workerTasks } from './history/work-history';
import { assignWorkstationEmployee } from './overview/workstation-assignment';
import './panel.css';

export const DEBUG_REFRESH_MS = 300;

/** Seams the application leaves at their defaults; tests and benchmarks replace them. */
export interface WorkerPanelOptions {
  lanes?: LaneProfiles;
  dialogs?: Dialogs;
  requestFrame?: (cb: () => void) => number;
  cancelFrame?: (handle: number) => void;
  /** Replaces the Babylon previews (no WebGL in unit tests). */
  previews?: PreviewFactory;
}

/**
 * The worker panel's composition root: owns the panel state, installs every
 * listener once, hands clicks and bus events to the duty modules, and renders
 * at most once per frame for bursts of office events.
 */
export class WorkerPanel {
  readonly state: PanelState = initialPanelState();
  readonly inbox = new InboxStore();
  readonly approvals = new ApprovalQueue();
  readonly renders: RenderScheduler;
  readonly preview: OverviewPreview;
  private readonly panel: HTMLElement;
  private readonly toaster: Toaster;
  private readonly diagnostics: DiagnosticsPanel;
  private readonly badge: HoverBadge;
  private readonly templates: TemplateDialog;
  private readonly results: ResultDialog;
  private readonly lanes: LaneProfiles;
  private readonly ctx: PanelContext;
  private readonly routes: ClickRoute[];

  constructor(
    private readonly root: HTMLElement,
    private readonly workers: PanelWorkerRegistry,
    private readonly tasks: PanelTaskStore,
    private readonly workstations: PanelWorkstationRegistry,
    bus: EventBus,
    private readonly engine: PanelEngine,
    _scene: Scene | undefined,
    private readonly loopEngine: unknown,
    private readonly onTask: OnTask,
    _onCreateWorkstation: OnCreateWorkstation,
    onDebug: OnDebug,
    approve: ApproveFn = postApproval,
    options: WorkerPanelOptions = {},
  ) {
    this.lanes = options.lanes ?? officeLaneProfiles;
    this.lanes.hydrateMissing(workers.getAll().map((c) => c.record));
    this.panel = root.querySelector<HTMLElement>(`#${R.workerPanel}`) ?? this.createPanelRegion();
    this.toaster = new Toaster(toastStack(root));
    this.renders = new RenderScheduler(() => this.renderWorker(), options.requestFrame, options.cancelFrame);
    this.preview = new OverviewPreview(options.previews ?? babylonPreviews(workers, workstations));
    this.ctx = {
      state: this.state,
      root,
      panel: this.panel,
      workers,
      tasks,
      workstations,
      lanes: this.lanes,
      bus,
      inbox: this.inbox,
      approvals: this.approvals,
      dialogs: options.dialogs ?? windowDialogs(root.ownerDocument.defaultView!),
      onTask,
      onDebug,
      approve,
      notify: (message, tone) => this.notify(message, tone),
      renderWorker: () => this.renders.now(),
      showInventoryView: (view) => this.showInventoryView(view),
      renderPanelVisibility: () => this.renderPanelVisibility(),
      selected: () => this.selected(),
    };
    this.templates = new TemplateDialog(root, () =>
      this.panel.querySelector<HTMLTextAreaElement>('[data-composer-form] [name="brief"]'),
    );
    this.results = new ResultDialog(root, (path) => void this.openFolder(path));
    this.diagnostics = new DiagnosticsPanel(root);
    this.badge = new HoverBadge(root, workers, roleLaneLabel, () => this.state.diagnosticsEnabled);
    this.badge.track(root.querySelector<HTMLElement>(`#${R.canvas}`));
    this.routes = panelClickRoutes(this.ctx, {
      forwardTaskResult: (id) => this.forwardTaskResult(id),
      openResultModal: (id) => this.openResultModal(id),
      setDebugEnabled: (on) => this.setDebugEnabled(on),
      templates: this.templates,
    });
    this.installListeners();
    subscribePanel(this.ctx, {
      renderSoon: () => this.renders.request(),
      renderMetrics: () => this.renderMetrics(),
      badge: this.badge,
    });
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
    const profile = id ? this.lanes.get(id) : undefined;
    return controller && profile ? { controller, profile } : undefined;
  }

  notify(message: string, tone: ToastTone = 'info'): void {
    this.toaster.notify(message, tone);
  }

  setText(elementId: string, text: string): void {
    const el = this.root.querySelector<HTMLElement>(`#${elementId}`);
    if (el) el.textContent = text;
  }

  // ---- rendering -----------------------------------------------------------

  renderMetrics(): void {
    const all = this.tasks.getAll();
    this.setText(R.metricWorkers, String(this.workers.getAll().length));
    this.setText(R.metricActive, String(all.filter((t) => t.status !== 'completed' && t.status !== 'failed').length));
    this.setText(R.metricCompleted, String(all.filter((t) => t.status === 'completed').length));
  }

  /** Rebuilds the panel from state; lit keeps unchanged nodes, so typed text survives. */
  renderWorker(): void {
    if (!this.state.selectedWorkerId) {
      this.preview.dispose();
      render(officePlaceholder(this.workers.getAll().map((c) => c.record)), this.panel);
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
      detailsTemplate({
        state: this.state,
        worker,
        profile,
        presencePlace: presenceWorkstation(worker, profile, (id) => this.workstations.getById(id)),
        avatar: this.workers.getAvatar?.(worker.id) ?? undefined,
        tasks: workerTasks(this.tasks.getAll(), worker.id),
        inbox: this.inbox.inboxFor(worker.id),
        custom: loadCustomItems(worker.id),
        workstation,
        workstationWorker: assigned,
        allWorkers: this.workers.getAll().map((c) => c.record),
        workstationCount: this.workstations.getAll().length,
        approval: this.approvals.first(worker.id),
        lastWorkspace: lastWorkspace(),
        loopsAvailable: Boolean(this.loopEngine),
      }),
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
    this.ctx.onDebug(enabled);
    this.renders.now();
    this.showInventoryView('details');
  }

  // ---- result dialog and forwarding -----------------------------------------

  openResultModal(taskId: string): void {
    const task = this.tasks.getById(taskId);
    if (!task) return;
    const worker = task.assignedWorkerId ? this.workers.getById(task.assignedWorkerId)?.record : undefined;
    this.results.show(taskResultContent(task, worker));
  }

  closeResultModal(): void {
    this.results.close();
  }

  forwardTaskResult(taskId: string): void {
    const task = this.tasks.getById(taskId);
    const from = this.state.selectedWorkerId;
    if (!task || !task.result || !from) return;
    const item = forwardWork(taskWork(task), from, {
      workers: this.workers,
      inbox: this.inbox,
      profileOf: (id) => this.lanes.get(id),
      onTask: this.onTask,
      notify: (m, t) => this.notify(m, t),
      dialogs: this.ctx.dialogs,
    });
    if (item) this.renders.request();
  }

  private async openFolder(path: string): Promise<void> {
    try {
      await openWorkspaceFolder(path);
    } catch (error) {
      this.notify(errorMessage(error, 'Unable to open folder'), 'info');
    }
  }

  // ---- listeners -------------------------------------------------------------

  private installListeners(): void {
    const win = this.root.ownerDocument.defaultView!;
    this.panel.addEventListener('click', (e) => dispatchClick(this.routes, e, this.panel));
    this.panel.addEventListener('submit', (e) => handleActionSubmit(this.ctx, e as SubmitEvent));
    this.panel.addEventListener('change', (e) => {
      const select = (e.target as Element).closest?.<HTMLSelectElement>('[data-employee-select]');
      if (select) assignWorkstationEmployee(this.ctx, select.value);
    });
    this.root.querySelector(`#${R.panelToggle}`)?.addEventListener('click', () => {
      this.state.panelCollapsed = !this.state.panelCollapsed;
      writeText(SettingsKeys.workerPanelCollapsed, String(this.state.panelCollapsed));
      this.renderPanelVisibility();
    });
    this.root
      .querySelector(`#${R.officeButton}`)
      ?.addEventListener('click', () => openOffice(this.ctx, () => writeText(SettingsKeys.workerPanelCollapsed, 'false')));
    win.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      this.results.close();
      this.templates.close();
    });
    win.setInterval(() => this.renderDebug(), DEBUG_REFRESH_MS);
  }
}
