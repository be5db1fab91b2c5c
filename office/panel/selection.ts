import { SettingsKeys } from '../core/settings';
import type { PanelContext } from './panel-context';
import type { PanelViewId } from './views';

/**
 * Shows another worker's details. What was open for the previous worker (a
 * brief, the inventory creator, the loop builder, the category picker, an unfolded review)
 * belongs to that worker and goes with it; the active view stays.
 */
export function changeWorker(ctx: PanelContext, workerId: string): void {
  if (ctx.state.selectedWorkerId !== workerId) {
    Object.assign(ctx.state, {
      activeActionId: null,
      creator: null,
      categoryPickerOpen: false,
      loopBuilder: null,
      reviewOpen: false,
    });
  }
  ctx.state.selectedWorkerId = workerId;
  ctx.workers.select(workerId);
}

/** "WORKER_SELECTED": that worker's details, with its view kept and its composer closed. */
export function selectWorker(ctx: PanelContext, workerId: string): void {
  Object.assign(ctx.state, {
    selectedWorkstationId: null,
    activeActionId: null,
    creator: null,
    categoryPickerOpen: false,
    loopBuilder: null,
    reviewOpen: false,
  });
  changeWorker(ctx, workerId);
  ctx.renderWorker();
}

/**
 * "WORKSTATION_SELECTED": the workstation's overview, shown with its assigned
 * worker, else the worker whose lane calls it home, else whoever was selected,
 * else Justin (jordan). The Overview is a view change, so the inventory
 * creator and the category picker close; a brief stays only for the same worker.
 */
export function selectWorkstation(ctx: PanelContext, workstationId: string): void {
  const workstation = ctx.workstations.getById(workstationId);
  if (!workstation) return;
  const assigned =
    workstation.assignedWorkerId && ctx.workers.getById(workstation.assignedWorkerId)
      ? workstation.assignedWorkerId
      : undefined;
  const workerId =
    assigned ?? ctx.lanes.findByDefaultWorkstation(workstationId)?.id ?? ctx.state.selectedWorkerId ?? 'jordan';
  changeWorker(ctx, workerId);
  Object.assign(ctx.state, {
    selectedWorkstationId: workstationId,
    workstationToolsOpen: false,
    creator: null,
    categoryPickerOpen: false,
    loopBuilder: null,
    panelCollapsed: false, // expanded, not stored
  });
  ctx.renderWorker();
  ctx.renderPanelVisibility();
  ctx.showInventoryView('overview');
}

/** A view bar button: that view, with the creator, the loop builder and the category picker closed. */
export function openView(ctx: PanelContext, view: PanelViewId): void {
  ctx.state.creator = null;
  ctx.state.categoryPickerOpen = false;
  ctx.state.loopBuilder = null;
  ctx.renderWorker();
  ctx.showInventoryView(view);
}

/** The panel toggle: collapses or expands the panel, remembered across runs. */
export function togglePanel(ctx: PanelContext): void {
  ctx.state.panelCollapsed = !ctx.state.panelCollapsed;
  ctx.settings.writeText(SettingsKeys.workerPanelCollapsed, String(ctx.state.panelCollapsed));
  ctx.renderPanelVisibility();
}

/** The top bar's Office button: back to the office, panel expanded and remembered so. */
export function openOffice(ctx: PanelContext): void {
  Object.assign(ctx.state, {
    selectedWorkerId: null,
    selectedWorkstationId: null,
    activeActionId: null,
    creator: null,
    categoryPickerOpen: false,
    loopBuilder: null,
    panelCollapsed: false,
  });
  ctx.settings.writeText(SettingsKeys.workerPanelCollapsed, 'false');
  ctx.workers.select('');
  ctx.renderWorker();
  ctx.renderPanelVisibility();
}
