import type { PanelContext } from '../panel-context';
import { changeWorker } from '../selection';

/** The employee selector of the workstation overview: who works at the selected workstation. */
export function assignWorkstationEmployee(ctx: PanelContext, workerId: string): void {
  const workstationId = ctx.state.selectedWorkstationId;
  const workstation = workstationId ? ctx.workstations.getById(workstationId) : undefined;
  if (!workstation) return;
  ctx.workstations.assign(workstation.id, workerId || undefined);
  const chosen = workerId ? ctx.workers.getById(workerId)?.record : undefined;
  ctx.lanes.assignDefaultWorkstation(workstation.id, chosen ? chosen.id : undefined);
  if (chosen) {
    changeWorker(ctx, chosen.id);
  } else {
    ctx.workers.select('');
  }
  ctx.renderWorker();
  ctx.showInventoryView('overview');
  ctx.notify(
    chosen ? `${chosen.name} connected to ${workstation.name}` : 'Workstation assignment removed',
    'success',
  );
}
