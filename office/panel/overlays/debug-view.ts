import { html, type TemplateResult } from 'lit-html';

export interface DebugViewModel {
  enabled: boolean;
  workers: number;
  workstations: number;
}

export function debugView(m: DebugViewModel, onToggle: () => void): TemplateResult {
  return html`<section class="wp-section" data-view-section="details">
    <div class="wp-section-head"><h3>Diagnostics Hub</h3><span>Office systems</span></div>
    <button type="button" class=${`wp-debug-toggle ${m.enabled ? 'on' : ''}`} data-action="debug-toggle" aria-pressed=${String(m.enabled)}
      @click=${onToggle}>
      ${m.enabled
        ? html`<span><strong>Debug mode enabled</strong><small>World overlays and live diagnostics are active</small></span><b>ON</b>`
        : html`<span><strong>Enable diagnostics</strong><small>Inspect workers, workstations, frame health, and interaction points</small></span><b>OFF</b>`}
    </button>
    <div class="wp-tiles">
      <div class="wp-tile"><span>Render health</span><strong data-render-health></strong></div>
      <div class="wp-tile"><span>Workers</span><strong>${m.workers} connected</strong></div>
      <div class="wp-tile"><span>Workstations</span><strong>${m.workstations} mapped</strong></div>
      <div class="wp-tile"><span>Debug overlay</span><strong>${m.enabled ? 'Visible' : 'Hidden'}</strong></div>
    </div>
    <h4>Debug mode reveals</h4>
    <ul class="wp-reveals">
      <li><strong>Interaction points</strong><small>Shows navigation targets and reachable positions.</small></li>
      <li><strong>Workstation IDs</strong><small>Labels every desk and shared table in the 3D office.</small></li>
      <li><strong>Worker state panels</strong><small>Keeps detailed status panels visible above every worker.</small></li>
      <li><strong>Floating diagnostics</strong><small>Continues running if this right panel is collapsed.</small></li>
    </ul>
    <p class="wp-note">You can collapse the worker panel after enabling diagnostics. The draggable diagnostics widget remains available over the office.</p>
  </section>`;
}
