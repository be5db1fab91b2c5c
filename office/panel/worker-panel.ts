import { render } from 'lit-html';
import type { Scene } from '@babylonjs/core/scene';
import type { EventBus } from '../core/event-bus';
import { officeLaneProfiles } from '../core/lanes/office-lanes';
import { PageRegions as R } from '../core/page-regions';
import { roleLaneLabel } from '../core/roster/roles';
import { SettingsKeys, writeText } from '../core/settings';
import type { ToastTone } from '../core/types';
import { answerApproval, reviewAttention } from './approval-actions';
import { ApprovalQueue } from './approvals';
import { action, dispatchClick, type ClickRoute } from './click-dispatch';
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
import { errorMessage, openWorkspaceFolder, postApproval } from './companion-requests';
import { closeComposer, handleActionSubmit, lastWorkspace, openPreset, pickWorkspace } from './composer-actions';
import { DiagnosticsPanel } from './diagnostics-panel';
import { windowDialogs, type Dialogs } from './dialogs';
import { forwardWork, taskWork } from './forwarding';
import { HoverBadge } from './hover-badge';
import { presenceWorkstation } from './identity-header';
import { addToInbox, removeFromInbox, type InboxAddKind } from './inbox-actions';
import { InboxStore } from './inbox-store';
import {
  chooseCreatorTemplate,
  closeCategoryPicker,
  closeInventoryCreator,
  configureItem,
  editItem,
  moveInventoryCreator,
  openCategoryPicker,
  saveInventoryItem,
  setInventoryFilter,
  startInventoryCreator,
  testInventoryCreator,
  useItem,
} from './inventory-actions';
import { applyInventoryFilter, loadCustomItems, type InventoryFilter } from './inventory-model';
import type { PanelContext } from './panel-context';
import { initialPanelState, type PanelState } from './panel-state';
import { detailsTemplate, officePlaceholder } from './panel-template';
import { PreviewHost } from './preview-host';
import { buildWorkerPreview, buildWorkstationPreview } from './preview-scenes';
import { RenderScheduler } from './render-scheduler';
import { ResultDialog, taskResultContent } from './result-dialog';
import { TemplateDialog } from './template-dialog';
import { Toaster, toastStack } from './toasts';
import { applyView, type PanelViewId } from './views';
import { workerTasks } from './work-history';
import { assignWorkstationEmployee } from './workstation-assignment';
import './panel.css';

export const DEBUG_REFRESH_MS = 300;

/** Seams the application leaves at their defaults; tests and benchmarks replace them. */
export interface WorkerPanelOptions {
  lanes?: LaneProfiles;
  dialogs?: Dialogs;
  requestFrame?: (cb: () => void) => number;
  cancelFrame?: (handle: number) => void;
  /** Replaces the Babylon previews (no WebGL in unit tests). */
  previews?: {
    worker(canvas: HTMLCanvasElement, workerId: string): ReturnType<typeof buildWorkstationPreview> | undefined;
    workstation(canvas: HTMLCanvasElement, workstationId: string): ReturnType<typeof buildWorkstationPreview> | undefined;
  };
}

/**
 * The worker panel: owns the panel state, installs every listener once,
 * dispatches clicks and bus events to the duty modules, and renders at most
 * once per frame for bursts of office events.
 */
export class WorkerPanel {
  readonly state: PanelState = initialPanelState();
  readonly inbox = new InboxStore();
  readonly approvals = new ApprovalQueue();
  readonly previews = new PreviewHost();
  readonly renders: RenderScheduler;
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
    private readonly bus: EventBus,
    private readonly engine: PanelEngine,
    private readonly scene: Scene | undefined,
    private readonly loopEngine: unknown,
    private readonly onTask: OnTask,
    private readonly onCreateWorkstation: OnCreateWorkstation,
    private readonly onDebug: OnDebug,
    approve: ApproveFn = postApproval,
    private readonly options: WorkerPanelOptions = {},
  ) {
    this.lanes = options.lanes ?? officeLaneProfiles;
    this.lanes.hydrateMissing(this.workers.getAll().map((c) => c.record));
    this.panel = root.querySelector<HTMLElement>(`#${R.workerPanel}`) ?? this.createPanelRegion();
    this.toaster = new Toaster(toastStack(root));
    this.renders = new RenderScheduler(() => this.renderWorker(), options.requestFrame, options.cancelFrame);
    const dialogs = options.dialogs ?? windowDialogs(root.ownerDocument.defaultView!);
    const self = this;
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
      dialogs,
      onTask,
      onDebug,
      approve,
      notify: (message, tone) => self.notify(message, tone),
      renderWorker: () => self.renders.now(),
      showInventoryView: (view) => self.showInventoryView(view),
      selected: () => self.selected(),
    };
    this.templates = new TemplateDialog(root, () =>
      this.panel.querySelector<HTMLTextAreaElement>('[data-composer-form] [name="brief"]'),
    );
    this.results = new ResultDialog(root, (path) => void this.openFolder(path));
    this.diagnostics = new DiagnosticsPanel(root);
    this.badge = new HoverBadge(root, workers, roleLaneLabel, () => this.state.diagnosticsEnabled);
    this.badge.track(root.querySelector<HTMLElement>(`#${R.canvas}`));
    this.routes = this.clickRoutes();
    this.installListeners();
    this.renderMetrics();
    this.renders.now();
    this.renderPanelVisibility();
  }

  // ---- state helpers -------------------------------------------------------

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
    const selected = this.selected();
    if (!this.state.selectedWorkerId) {
      this.previews.dispose();
      render(officePlaceholder(this.workers.getAll().map((c) => c.record)), this.panel);
      return;
    }
    if (!selected) return;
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
    this.syncPreview(worker.id, workstation?.id);
  }

  private syncPreview(workerId: string, workstationId: string | undefined): void {
    const canvas = this.panel.querySelector<HTMLCanvasElement>('canvas[data-preview]');
    if (workstationId) {
      this.previews.show(canvas, `ws:${workstationId}`, (c) => this.buildWorkstationPreview(c, workstationId));
    } else {
      this.previews.show(canvas, `worker:${workerId}`, (c) => this.buildWorkerPreview(c, workerId));
    }
  }

  private buildWorkerPreview(canvas: HTMLCanvasElement, workerId: string) {
    if (this.options.previews) return this.options.previews.worker(canvas, workerId);
    const definition = this.workers.getDefinition(workerId);
    const controller = this.workers.getById(workerId);
    if (!definition || !controller) return undefined; // no definition, no preview
    const record = controller.record;
    return buildWorkerPreview(canvas, {
      name: record.name,
      subtitle: roleLaneLabel(record.role) ?? '',
      color: definition.color,
      status: () => record.status,
      activity: () => record.activity,
      avatar: this.workers.getAvatar?.(workerId) ?? undefined,
      appearance: this.workers.getAppearance?.(workerId),
    });
  }

  private buildWorkstationPreview(canvas: HTMLCanvasElement, workstationId: string) {
    if (this.options.previews) return this.options.previews.workstation(canvas, workstationId);
    const workstation = this.workstations.getById(workstationId);
    return workstation ? buildWorkstationPreview(canvas, workstation) : undefined;
  }

  /** Makes a panel view the visible one. */
  showInventoryView(view: PanelViewId): void {
    this.state.activeView = view;
    const shown = applyView(this.panel, view, Boolean(this.state.activeActionId));
    if (view === 'overview') this.previews.resize();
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
    this.onDebug(enabled);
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

  /** The panel's controls, in the order a click is matched against them. */
  private clickRoutes(): ClickRoute[] {
    const ctx = this.ctx;
    const data = (el: HTMLElement, key: string) => el.dataset[key] ?? '';
    return [
      { selector: action('inbox-add'), handle: (el) => void addToInbox(ctx, data(el, 'kind') as InboxAddKind) },
      { selector: action('inbox-remove'), handle: (el) => removeFromInbox(ctx, data(el, 'item')) },
      { selector: action('forward-task'), handle: (el) => this.forwardTaskResult(data(el, 'task')) },
      { selector: '[data-worker-id]', handle: (el) => this.bus.emit('WORKER_SELECTED', data(el, 'workerId')) },
      {
        selector: '[data-view]',
        handle: (el) => {
          this.state.creator = null;
          this.state.categoryPickerOpen = false;
          this.renders.now();
          this.showInventoryView(data(el, 'view') as PanelViewId);
        },
      },
      { selector: action('debug-toggle'), handle: () => this.setDebugEnabled(!this.state.diagnosticsEnabled) },
      { selector: action('inventory-add'), handle: () => openCategoryPicker(ctx) },
      {
        selector: action('picker-choose'),
        handle: (el) => {
          const category = data(el, 'category');
          if (category === 'skill' || category === 'tool') startInventoryCreator(ctx, category);
          else closeCategoryPicker(ctx);
        },
      },
      {
        selector: action('picker-close'),
        handle: (el, event) => {
          // The overlay closes only for clicks outside the dialog it holds.
          const insideDialog = (event.target as Element).closest('[data-picker]');
          if (el.classList.contains('wp-overlay') && insideDialog) return;
          closeCategoryPicker(ctx);
        },
      },
      { selector: action('creator-close'), handle: () => closeInventoryCreator(ctx) },
      { selector: action('creator-template'), handle: (el) => chooseCreatorTemplate(ctx, data(el, 'template')) },
      { selector: action('creator-next'), handle: () => moveInventoryCreator(ctx, 1) },
      { selector: action('creator-back'), handle: () => moveInventoryCreator(ctx, -1) },
      { selector: action('creator-test'), handle: () => testInventoryCreator(ctx) },
      { selector: action('creator-save'), handle: () => saveInventoryItem(ctx) },
      { selector: action('composer-close'), handle: () => closeComposer(ctx) },
      { selector: action('attention-review'), handle: () => reviewAttention(ctx) },
      { selector: action('approval-approve'), handle: () => void answerApproval(ctx, true) },
      { selector: action('approval-reject'), handle: () => void answerApproval(ctx, false) },
      { selector: action('preset'), handle: (el) => openPreset(ctx, el, this.templates) },
      { selector: action('task-card'), handle: (el) => this.openResultModal(data(el, 'task')) },
      { selector: action('item-use'), handle: (el) => useItem(ctx, el) },
      { selector: action('item-edit'), handle: (el) => editItem(ctx, el) },
      { selector: action('item-configure'), handle: (el) => configureItem(ctx, el) },
      {
        selector: '[data-inventory-filter]',
        handle: (el) => setInventoryFilter(ctx, data(el, 'inventoryFilter') as InventoryFilter),
      },
      { selector: action('browse'), handle: (el) => void pickWorkspace(ctx, el as HTMLButtonElement) },
    ];
  }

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
    this.root.querySelector(`#${R.officeButton}`)?.addEventListener('click', () => this.openOffice());
    win.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      this.results.close();
      this.templates.close();
    });
    win.setInterval(() => this.renderDebug(), DEBUG_REFRESH_MS);
    this.subscribe();
  }

  /** The top bar's Office button: back to the office, panel expanded. */
  private openOffice(): void {
    Object.assign(this.state, {
      selectedWorkerId: null,
      selectedWorkstationId: null,
      activeActionId: null,
      creator: null,
      categoryPickerOpen: false,
      panelCollapsed: false,
    });
    writeText(SettingsKeys.workerPanelCollapsed, 'false');
    this.workers.select('');
    this.renders.now();
    this.renderPanelVisibility();
  }

  private selectWorker(workerId: string): void {
    Object.assign(this.state, {
      selectedWorkerId: workerId,
      selectedWorkstationId: null,
      activeActionId: null,
      creator: null,
      categoryPickerOpen: false,
      reviewOpen: false,
    });
    this.workers.select(workerId);
    this.renders.now();
  }

  private selectWorkstation(workstationId: string): void {
    const workstation = this.workstations.getById(workstationId);
    if (!workstation) return;
    const workerId =
      (workstation.assignedWorkerId && this.workers.getById(workstation.assignedWorkerId) ? workstation.assignedWorkerId : undefined) ??
      this.lanes.findByDefaultWorkstation(workstationId)?.id ??
      this.state.selectedWorkerId ??
      'jordan';
    Object.assign(this.state, {
      selectedWorkstationId: workstationId,
      selectedWorkerId: workerId,
      panelCollapsed: false,
    });
    this.workers.select(workerId);
    this.renders.now();
    this.renderPanelVisibility();
    this.showInventoryView('overview');
  }

  private subscribe(): void {
    const later = () => this.renders.request();
    this.bus.on('WORKER_SELECTED', (id) => this.selectWorker(id));
    this.bus.on('WORKSTATION_SELECTED', (id) => this.selectWorkstation(id));
    for (const event of [
      'WORKER_STATUS_CHANGED',
      'TOOL_EXECUTION_STARTED',
      'TOOL_EXECUTION_PROGRESS',
      'TOOL_EXECUTION_COMPLETED',
      'TOOL_RESULT',
      'TASK_ASSIGNED',
      'TASK_STARTED',
      'LOOPS_CHANGED',
    ] as const) {
      this.bus.on(event, later);
    }
    this.bus.on('TASK_COMPLETED', (task) => {
      this.approvals.dropTask(task.id);
      later();
    });
    this.bus.on('TASK_FAILED', ({ task }) => {
      this.approvals.dropTask(task.id);
      later();
    });
    this.bus.on('WORKER_EXECUTION_COMPLETED', ({ taskId }) => this.approvals.dropTask(taskId));
    this.bus.on('WORKER_APPROVAL_REQUIRED', (a) => {
      this.approvals.add({ ...a, message: a.message ?? '' });
      later();
    });
    this.bus.on('METRICS_CHANGED', () => this.renderMetrics());
    this.bus.on('NOTIFY', ({ message, tone }) => this.notify(message, tone));
    this.bus.on('WORKER_HOVER_CHANGED', ({ workerId, hovered }) => this.badge.onHoverChanged(workerId, hovered));
  }
}
