import { html, type TemplateResult } from 'lit-html';
import type { LaneProfile } from '../../core/lanes/lane-types';
import type { WorkerRecord, WorkstationRecord } from '../../core/types';

export interface RuntimeConnection {
  id: string;
  name: string;
  status: string;
  version?: string;
  projectPath?: string;
}

export interface OverviewModel {
  lanes: number;
  workstations: number;
  runtimes: readonly RuntimeConnection[];
  /** Codex's own state, shown first. */
  codex?: TemplateResult;
}

/** The Overview: the live picture of the office, its figures and the connected runtimes. */
export function overviewTab(m: OverviewModel): TemplateResult {
  return html`${m.codex ?? ''}<section class="hub-section" data-hub-overview>
      <header class="hub-section-head"><h3>Office Overview</h3><span class="hub-tag">Live 3D</span></header>
      <div class="hub-preview">
        <canvas data-hub-preview aria-label="3D preview of full office"></canvas>
        <div class="hub-preview-overlay"><strong>${m.lanes}</strong> execution lanes
          <small>${m.workstations} workstations · local office</small></div>
        <small class="hub-preview-hint">Drag to orbit · Scroll to zoom</small>
      </div>
    </section>
    <div class="hub-figures" data-hub-figures>
      <div><small>Lanes</small><strong>${m.lanes}</strong><small>Role-based worktrees</small></div>
      <div><small>Workstations</small><strong>${m.workstations}</strong><small>Tool environments</small></div>
      <div><small>Runtimes</small><strong data-runtime-count>${m.runtimes.length}</strong><small>Connected executors</small></div>
    </div>
    <section class="hub-section">
      <header class="hub-section-head"><h3>Connected runtimes</h3><span class="hub-tag">Live bridge</span></header>
      ${m.runtimes.length
        ? m.runtimes.map(
            (r) => html`<div class="hub-card" data-runtime=${r.id}><strong>${r.name}${r.version ? ` · ${r.version}` : ''}</strong>
              <small>${r.projectPath || 'Connected to Tellaro'}</small><span class="hub-tag live">Connected</span></div>`,
          )
        : html`<div class="hub-card hub-empty-card" data-no-runtime><strong>No execution runtime connected</strong>
            <small>Open Codex or another configured MCP client to bring lanes online.</small></div>`}
    </section>`;
}

export interface EmployeesModel {
  profiles: readonly LaneProfile[];
  workerName(id: string): string | undefined;
  select(workerId: string): void;
  /** Opens the guided lane creator. */
  addLane(): void;
}

/** One card per lane, in lane table order; a click shows that worker. The last card adds a lane. */
export function employeesTab(m: EmployeesModel): TemplateResult {
  return html`<section class="hub-section" data-hub-employees>
    <small class="hub-eyebrow">Execution lanes</small>
    <header class="hub-section-head"><h3>All lanes</h3><span class="hub-tag">${m.profiles.length} total</span></header>
    <p>Select a Codex execution lane here or directly in the office.</p>
    <div class="hub-grid">
      ${m.profiles.map((p) => {
        const name = m.workerName(p.id) ?? p.name;
        return html`<button type="button" class="hub-card hub-lane" data-worker-id=${p.id} @click=${() => m.select(p.id)}>
          <span class="hub-avatar">${name.charAt(0)}</span><strong>${name}</strong><small>${p.role}</small></button>`;
      })}
      <button type="button" class="hub-card hub-lane hub-add-card" data-action="add-lane" @click=${m.addLane}>
        <span class="hub-avatar" aria-hidden="true">＋</span><strong>Add execution lane</strong><small>Open the guided lane creator</small></button>
    </div>
  </section>`;
}

export interface WorkstationsModel {
  workstations: readonly WorkstationRecord[];
  select(workstationId: string): void;
  /** The last card: opens the workstation creator. */
  add(): void;
}

export function workstationsTab(m: WorkstationsModel): TemplateResult {
  return html`<section class="hub-section" data-hub-workstations>
    <header class="hub-section-head"><h3>Workstations</h3><span class="hub-tag">${m.workstations.length} spaces</span></header>
    <p>Manage the places where operators perform specialized work.</p>
    <div class="hub-grid">
      ${m.workstations.map(
        (w) => html`<button type="button" class="hub-card hub-workstation" data-workstation-id=${w.id} @click=${() => m.select(w.id)}>
          <span class="hub-glyph">${w.type === 'meeting' ? '◯' : '▱'}</span><strong>${w.name}</strong>
          <small>${w.type} · ${w.assignedWorkerId ? `@${w.assignedWorkerId}` : 'Unassigned'}</small><span>→</span></button>`,
      )}
      <button type="button" class="hub-card hub-add" data-action="add-workstation" @click=${m.add}>
        <span class="hub-glyph">＋</span><strong>Add workstation</strong><small>Open guided workspace creator</small></button>
    </div>
  </section>`;
}

/** Display names of the workers, for cards that show lanes. */
export function nameLookup(workers: readonly WorkerRecord[]): (id: string) => string | undefined {
  const names = new Map(workers.map((w) => [w.id, w.name]));
  return (id) => names.get(id);
}
