import type { LaneProfile, PanelWorkerController } from './collaborators';
import { lastWorkspace } from './composer/composer-actions';
import { workerCampaignJobs } from './history/campaign-work';
import { knownCampaignWork } from './history/history-actions';
import { workerTasks } from './history/work-history';
import { presenceWorkstation } from './identity/identity-header';
import { loadCustomItems } from './inventory/inventory-model';
import { loopCardModels } from './loops/loop-cards';
import { primaryWorkerOptions } from './loops/loop-form';
import type { PanelContext } from './panel-context';
import type { DetailsModel } from './panel-template';
import { workerRunState } from './task-control/task-controls';

/** Everything the selected worker's details show, read from the stores at render time. */
export function detailsModel(
  ctx: PanelContext,
  { controller, profile }: { controller: PanelWorkerController; profile: LaneProfile },
): DetailsModel {
  const { state, workers, workstations } = ctx;
  const worker = controller.record;
  const workstation = state.selectedWorkstationId ? workstations.getById(state.selectedWorkstationId) : undefined;
  const tasks = workerTasks(ctx.tasks.getAll(), worker.id);
  const allWorkers = workers.getAll().map((c) => c.record);
  const campaignWork = workerCampaignJobs(knownCampaignWork(ctx), worker.id);
  const assigned = workstation?.assignedWorkerId ? workers.getById(workstation.assignedWorkerId)?.record : undefined;
  return {
    state,
    worker,
    profile,
    presencePlace: presenceWorkstation(worker, profile, (id) => workstations.getById(id)),
    avatar: workers.getAvatar?.(worker.id) ?? undefined,
    appearance: workers.getAppearance?.(worker.id),
    tasks,
    campaignJobs: campaignWork.jobs,
    olderCampaignJobs: campaignWork.more,
    run: workerRunState(ctx.taskControl, worker, tasks),
    inbox: ctx.inbox.inboxFor(worker.id),
    custom: loadCustomItems(ctx.settings, worker.id),
    workstation,
    workstationWorker: assigned,
    allWorkers,
    workstationCount: workstations.getAll().length,
    approval: ctx.approvals.first(worker.id),
    lastWorkspace: lastWorkspace(ctx.settings, worker.id),
    // Read only where shown: loop cards on Justin's page, owners while the builder is open.
    loops: worker.id === 'jordan' ? loopCardModels(ctx.loops, state.savedLoopId) : [],
    loopOwners: state.loopBuilder ? primaryWorkerOptions(allWorkers) : [],
    loopEngineer: workers.getById('jordan')?.record.name ?? 'Justin',
  };
}
