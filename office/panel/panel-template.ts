import { html, nothing, type TemplateResult } from 'lit-html';
import { keyed } from 'lit-html/directives/keyed.js';
import { roleLaneLabel } from '../core/roster/roles';
import type { FaceAppearance, InboxItem, TaskRecord, WorkerRecord, WorkstationRecord } from '../core/types';
import { activityView } from './activity/activity-view';
import { approvalReview, type AttentionHandlers, type PendingApproval } from './approvals/approvals';
import type { LaneProfile } from './collaborators';
import { composerView, type ComposerHandlers } from './composer/action-composer';
import type { CampaignJob } from './history/campaign-work';
import type { HistoryHandlers } from './history/work-history';
import { workHistoryView } from './history/work-history';
import { faceEditorView, type FaceHandlers } from './identity/face-editor';
import { attentionCard, identityHeader, presenceDotColor, type IdentityHandlers } from './identity/identity-header';
import { inboxView, type InboxHandlers } from './inbox/inbox-view';
import type { CustomInventoryItem } from './inventory/inventory-model';
import { loopBuilderView, type LoopBuilderHandlers } from './loops/loop-builder-view';
import { loopCard, loopReviewCard, loopsView, type LoopCardHandlers, type LoopCardModel } from './loops/loop-cards';
import {
  categoryPicker,
  inventoryCreatorView,
  skillsView,
  toolsView,
  unifiedInventoryView,
  type CreatorHandlers,
  type InventoryHandlers,
  type PickerHandlers,
} from './inventory/inventory-views';
import { debugView } from './overlays/debug-view';
import { characterOverview, workstationOverview } from './overview/overview-views';
import type { PanelState } from './panel-state';
import { runControls, type TaskControlHandlers, type WorkerRunState } from './task-control/task-controls';
import { viewsFor, type PanelViewId } from './views';

// Each control's behaviour is the lit event binding beside its markup. The
// data-action attributes only name controls, for tests and styles.

export interface DetailsModel {
  state: PanelState;
  worker: WorkerRecord;
  profile: LaneProfile;
  presencePlace: string;
  avatar?: string;
  appearance?: FaceAppearance;
  tasks: TaskRecord[];
  campaignJobs: CampaignJob[];
  /** The worker's older campaign jobs its work history does not list. */
  olderCampaignJobs: number;
  run: WorkerRunState;
  inbox: InboxItem[];
  custom: CustomInventoryItem[];
  workstation?: WorkstationRecord;
  workstationWorker?: WorkerRecord;
  allWorkers: WorkerRecord[];
  workstationCount: number;
  approval?: PendingApproval;
  lastWorkspace: string;
  /** Every loop of the office; shown on Justin's page only. */
  loops: LoopCardModel[];
  /** Primary worker choices of the loop builder. */
  loopOwners: { id: string; label: string }[];
  /** The project lane worker's shown name, who engineers loops. */
  loopEngineer: string;
}

/** What the worker details' controls do, one group per duty. */
export interface DetailsHandlers {
  showView(view: PanelViewId): void;
  attention: AttentionHandlers;
  inventory: InventoryHandlers;
  picker: PickerHandlers;
  creator: CreatorHandlers;
  composer: ComposerHandlers;
  history: HistoryHandlers;
  inbox: InboxHandlers;
  tasks: TaskControlHandlers;
  loops: LoopCardHandlers;
  loopBuilder: LoopBuilderHandlers;
  toggleDiagnostics(): void;
  assignWorkstation(workerId: string): void;
  toggleWorkstationTools(): void;
  identity: IdentityHandlers;
  face: FaceHandlers;
}

function viewBar(workerId: string, showView: (view: PanelViewId) => void): TemplateResult {
  return html`<nav class="wp-viewbar" aria-label="Operator sections">
    ${viewsFor(workerId).map(
      (v) => html`<button type="button" data-view=${v.id} aria-label=${v.ariaLabel ?? nothing} title=${v.label}
        @click=${() => showView(v.id)}>
        <span class="wp-view-glyph">${v.glyph}</span><span class="wp-view-label">${v.label}</span></button>`,
    )}</nav>`;
}

/** The worker details, top to bottom; visibility per view is applied after rendering. */
export function detailsTemplate(m: DetailsModel, on: DetailsHandlers): TemplateResult {
  const { state, worker, profile } = m;
  const head = html`${identityHeader(worker, profile, m.presencePlace, m.avatar, on.identity)}${viewBar(worker.id, on.showView)}`;
  if (state.creator) {
    return html`<div class="wp-details" data-worker=${worker.id}>${head}${inventoryCreatorView(state.creator, on.creator)}</div>`;
  }
  if (state.loopBuilder) {
    return html`<div class="wp-details" data-worker=${worker.id}>${head}${loopBuilderView(state.loopBuilder, m.loopEngineer, m.loopOwners, on.loopBuilder)}</div>`;
  }
  // Loops belong to the project lane: only Justin's page lists and answers them.
  const loops = worker.id === 'jordan' ? m.loops : [];
  const action = state.activeActionId ? profile.actions.find((a) => a.id === state.activeActionId) : undefined;
  const overview = m.workstation
    ? keyed(
        `ws:${m.workstation.id}`,
        workstationOverview(m.workstation, m.workstationWorker, m.allWorkers, on.assignWorkstation, {
          open: state.workstationToolsOpen,
          toggle: on.toggleWorkstationTools,
        }),
      )
    : keyed(`worker:${worker.id}`, characterOverview(worker, roleLaneLabel(worker.role) ?? profile.role));
  const attention = worker.status === 'waiting' || m.approval;
  return html`<div class="wp-details" data-worker=${worker.id}>
    ${head}
    ${overview}
    ${worker.id === 'jordan' ? loopsView(loops, on.loops, on.inventory.add) : nothing}
    ${m.avatar && m.appearance ? keyed(`face:${worker.id}`, faceEditorView(worker.id, m.appearance, on.face)) : nothing}
    ${attention
      ? attentionCard(
          worker,
          m.approval && state.reviewOpen ? approvalReview(m.approval, state.approvalBusy, on.attention) : nothing,
          Boolean(m.approval),
          on.attention.review,
        )
      : nothing}
    ${loopReviewCard(loops, on.loops)}
    ${unifiedInventoryView(profile, m.custom, on.inventory, loops.map((card) => loopCard(card, on.loops, true)))}
    ${action
      ? keyed(action.id, composerView(worker.name, profile, action, m.inbox, m.lastWorkspace, on.composer))
      : nothing}
    ${skillsView(profile, m.custom, on.inventory)}
    ${toolsView(profile, m.custom, on.inventory)}
    ${workHistoryView(m.tasks, m.campaignJobs, on.history, m.olderCampaignJobs)}
    ${activityView(worker, m.tasks, presenceDotColor(worker.status), runControls(m.run, on.tasks))}
    ${inboxView(m.inbox, on.inbox)}
    ${debugView(
      { enabled: state.diagnosticsEnabled, workers: m.allWorkers.length, workstations: m.workstationCount },
      on.toggleDiagnostics,
    )}
    ${state.categoryPickerOpen ? categoryPicker(on.picker) : nothing}
  </div>`;
}

/** Shown while no worker is selected, until the office hub takes this place. */
export function officePlaceholder(
  workers: readonly WorkerRecord[],
  selectWorker: (id: string) => void,
  addLane: () => void,
): TemplateResult {
  return html`<section class="wp-office-placeholder" data-office-placeholder>
    <h2>Office</h2>
    <p>Select a worker in the office or from this list.</p>
    <ul class="wp-worker-list">
      ${workers.map(
        (w) => html`<li><button type="button" data-worker-id=${w.id} @click=${() => selectWorker(w.id)}>
          <span class="wp-dot" style=${`background:${presenceDotColor(w.status)}`}></span>
          <strong>${w.name}</strong><small>${roleLaneLabel(w.role) ?? ''}</small></button></li>`,
      )}
      <li><button type="button" class="wp-add-lane" data-action="add-lane" @click=${addLane}>
        <span aria-hidden="true">＋</span><strong>Add execution lane</strong><small>Open the guided lane creator</small></button></li>
    </ul>
  </section>`;
}
