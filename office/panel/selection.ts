import { SettingsKeys } from '../core/settings';
import type { PanelContext } from './panel-context';
import type { PanelViewId } from './views';

/** "WORKER_SELECTED": that worker's details, with its view kept and its composer closed. */
export function selectWorker(ctx: PanelContext, workerId: string): void {
  Object.assign(ctx.state, {
    selectedWorkerId: workerId,
    selectedWorkstationId: null,
    activeActionId: null,
    creator: null,
    categoryPickerOpen: false,
    reviewOpen: false,
  });
  ctx.workers.select(workerId);
  ctx.renderWorker();
}

/**
 * "WORKSTATION_SELECTED": the workstation's overview, shown with its assigned
 * worker, else the worker whose lane calls it home, else whoever was selected,
 * else Justin (jordan).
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
  Object.assign(ctx.state, {
    selectedWorkstationId: workstationId,
    selectedWorkerId: workerId,
    panelCollapsed: false, // expanded, not stored
  });
  ctx.workers.select(workerId);
  ctx.renderWorker();
  ctx.renderPanelVisibility();
  ctx.showInventoryView('overview');
}

/** A view bar button: that view, with the creator and the category picker closed. */
export function openView(ctx: PanelContext, view: PanelViewId): void {
  ctx.state.creator = null;
  ctx.state.categoryPickerOpen = false;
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
    panelCollapsed: false,
  });
  ctx.settings.writeText(SettingsKeys.workerPanelCollapsed, 'false');
  ctx.workers.select('');
  ctx.renderWorker();
  ctx.renderPanelVisibility();
}
