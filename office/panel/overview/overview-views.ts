import { html, nothing, type TemplateResult } from 'lit-html';
import type { WorkerRecord, WorkstationRecord } from '../../core/types';
import { presenceDotColor, presenceWord } from '../identity/identity-header';

export function characterOverview(worker: WorkerRecord, laneLabel: string): TemplateResult {
  return html`<section class="wp-section" data-view-section="overview">
    <div class="wp-section-head"><h3>Character Overview</h3><span>Live 3D</span></div>
    <div class="wp-preview">
      <canvas class="wp-preview-canvas" data-preview="worker" aria-label=${`3D preview of ${worker.name}`}></canvas>
      <div class="wp-preview-overlay">
        <span class="wp-dot" style=${`background:${presenceDotColor(worker.status)}`}></span>
        <strong>${worker.name}</strong><small>${laneLabel}</small>
      </div>
      <span class="wp-preview-hint">Drag to rotate · Scroll to zoom</span>
    </div>
    <dl class="wp-facts">
      <div><dt>Status</dt><dd>${presenceWord(worker.status)}</dd></div>
      <div><dt>Current tool</dt><dd>${worker.currentToolId || 'Ready'}</dd></div>
      <div><dt>Activity</dt><dd>${worker.activity || 'Available'}</dd></div>
    </dl>
  </section>`;
}

export function workstationOverview(
  workstation: WorkstationRecord,
  assigned: WorkerRecord | undefined,
  workers: readonly WorkerRecord[],
  /** The employee selector's choice: a worker id, or empty for none. */
  onAssign: (workerId: string) => void,
  /** The workstation software: whether it is open, and its toggle. */
  tools: { open: boolean; toggle(): void },
): TemplateResult {
  return html`<section class="wp-section" data-view-section="overview">
    <div class="wp-section-head"><h3>${workstation.type === 'meeting' ? 'Table Overview' : 'Workstation Overview'}</h3><span>Live 3D</span></div>
    <div class="wp-preview">
      <canvas class="wp-preview-canvas" data-preview="workstation" aria-label=${`3D preview of ${workstation.name}`}></canvas>
      <button type="button" class="wp-configure" data-action="workstation-tools" title="Configure workstation software"
        @click=${tools.toggle}><span>⚙</span> ${tools.open ? 'Close tools' : 'Configure'}</button>
      <div class="wp-preview-overlay"><strong>${workstation.name}</strong>
        <small>${assigned ? `Connected to ${assigned.name}` : 'Ready for an employee'}</small></div>
      <span class="wp-preview-hint">Drag to rotate · Scroll to zoom</span>
    </div>
    <dl class="wp-facts">
      <div><dt>Type</dt><dd>${workstation.type}</dd></div>
      <div><dt>Operator</dt><dd>${assigned ? assigned.name : 'Unassigned'}</dd></div>
      <div><dt>Status</dt><dd>${assigned ? assigned.status : 'Available'}</dd></div>
    </dl>
    <label class="wp-field"><span>Connected employee</span>
      <small>Choose which execution lane uses this workstation.</small>
      <select data-employee-select aria-label=${`Assign employee to ${workstation.name}`}
        @change=${(e: Event) => onAssign((e.currentTarget as HTMLSelectElement).value)}>
        <option value="" ?selected=${!assigned}>Unassigned</option>
        ${workers.map(
          (w) => html`<option value=${w.id} ?selected=${assigned?.id === w.id}>${w.name} · @${w.id}</option>`,
        )}
      </select></label>
    ${tools.open ? html`<div class="wp-station-tools" data-station-tools></div>` : nothing}
  </section>`;
}
