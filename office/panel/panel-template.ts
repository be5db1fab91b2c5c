import { html, nothing, type TemplateResult } from 'lit-html';
import { keyed } from 'lit-html/directives/keyed.js';
import type { TaskRecord, WorkerRecord } from '../core/types';
import { roleLaneLabel } from '../core/roster/roles';
import { composerView } from './composer/action-composer';
import { activityView } from './activity/activity-view';
import { approvalReview, type PendingApproval } from './approvals/approvals';
import type { LaneProfile } from './collaborators';
import { debugView } from './overlays/debug-view';
import { attentionCard, identityHeader, presenceDotColor } from './identity/identity-header';
import { inboxView } from './inbox/inbox-view';
import { inventoryCreatorView, categoryPicker, skillsView, toolsView, unifiedInventoryView } from './inventory/inventory-views';
import type { CustomInventoryItem } from './inventory/inventory-model';
import type { InboxItem, WorkstationRecord } from '../core/types';
import { characterOverview, workstationOverview } from './overview/overview-views';
import type { PanelState } from './panel-state';
import { PANEL_VIEWS } from './views';
import { workHistoryView } from './history/work-history';

export interface DetailsModel {
  state: PanelState;
  worker: WorkerRecord;
  profile: LaneProfile;
  presencePlace: string;
  avatar?: string;
  tasks: TaskRecord[];
  inbox: InboxItem[];
  custom: CustomInventoryItem[];
  workstation?: WorkstationRecord;
  workstationWorker?: WorkerRecord;
  allWorkers: WorkerRecord[];
  workstationCount: number;
  approval?: PendingApproval;
  lastWorkspace: string;
  loopsAvailable: boolean;
}

function viewBar(workerId: string, loopsAvailable: boolean): TemplateResult {
  return html`<nav class="wp-viewbar" aria-label="Operator sections">
    ${PANEL_VIEWS.filter((v) => !v.jordanOnly || (workerId === 'jordan' && loopsAvailable)).map(
      (v) => html`<button type="button" data-view=${v.id} aria-label=${v.ariaLabel ?? nothing} title=${v.label}>
        <span class="wp-view-glyph">${v.glyph}</span><span class="wp-view-label">${v.label}</span></button>`,
    )}</nav>`;
}

/** The worker details, top to bottom; visibility per view is applied after rendering. */
export function detailsTemplate(m: DetailsModel): TemplateResult {
  const { state, worker, profile } = m;
  const head = html`${identityHeader(worker, profile, m.presencePlace, m.avatar)}${viewBar(worker.id, m.loopsAvailable)}`;
  if (state.creator) {
    return html`<div class="wp-details" data-worker=${worker.id}>${head}${inventoryCreatorView(state.creator)}</div>`;
  }
  const action = state.activeActionId ? profile.actions.find((a) => a.id === state.activeActionId) : undefined;
  const overview = m.workstation
    ? keyed(`ws:${m.workstation.id}`, workstationOverview(m.workstation, m.workstationWorker, m.allWorkers))
    : keyed(`worker:${worker.id}`, characterOverview(worker, roleLaneLabel(worker.role) ?? profile.role));
  const attention = worker.status === 'waiting' || m.approval;
  return html`<div class="wp-details" data-worker=${worker.id}>
    ${head}
    ${overview}
    ${attention
      ? attentionCard(
          worker,
          m.approval && state.reviewOpen ? approvalReview(m.approval, state.approvalBusy) : nothing,
          Boolean(m.approval),
        )
      : nothing}
    ${unifiedInventoryView(profile, m.custom)}
    ${action ? keyed(action.id, composerView(worker.name, profile, action, m.inbox, m.lastWorkspace)) : nothing}
    ${skillsView(profile, m.custom)}
    ${toolsView(profile, m.custom)}
    ${workHistoryView(m.tasks)}
    ${activityView(worker, m.tasks, presenceDotColor(worker.status))}
    ${inboxView(m.inbox)}
    ${debugView({ enabled: state.diagnosticsEnabled, workers: m.allWorkers.length, workstations: m.workstationCount })}
    ${state.categoryPickerOpen ? categoryPicker(m.loopsAvailable) : nothing}
  </div>`;
}

/** Shown while no worker is selected, until the office hub takes this place. */
export function officePlaceholder(workers: readonly WorkerRecord[]): TemplateResult {
  return html`<section class="wp-office-placeholder" data-office-placeholder>
    <h2>Office</h2>
    <p>Select a worker in the office or from this list.</p>
    <ul class="wp-worker-list">
      ${workers.map(
        (w) => html`<li><button type="button" data-worker-id=${w.id}>
          <span class="wp-dot" style=${`background:${presenceDotColor(w.status)}`}></span>
          <strong>${w.name}</strong><small>${roleLaneLabel(w.role) ?? ''}</small></button></li>`,
      )}
    </ul>
  </section>`;
}
