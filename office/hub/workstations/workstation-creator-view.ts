import { html, type TemplateResult } from 'lit-html';
import { keyed } from 'lit-html/directives/keyed.js';
import { stepFooter, stepProgress } from '../shared/wizard-steps';
import { WORKSTATION_TEMPLATES, templateOf, type WorkstationSetup, type WorkstationTemplateId } from './workstation-setup';

export interface WorkstationCreatorHandlers {
  close(): void;
  choose(id: WorkstationTemplateId): void;
  back(): void;
  next(): void;
  test(): void;
  create(): void;
  /** A field changed: the form's values go into the setup without checks. */
  input(): void;
}

export interface WorkerChoice {
  id: string;
  name: string;
}

const STEPS = ['Template', 'Identity', 'Configure', 'Test & create'];

function templateStep(s: WorkstationSetup, on: WorkstationCreatorHandlers): TemplateResult {
  return html`<div class="hub-webhook-templates">
    ${WORKSTATION_TEMPLATES.map(
      (t) => html`<button type="button" class="hub-card" data-workstation-template=${t.id}
        aria-pressed=${String(s.templateId === t.id)} @click=${() => on.choose(t.id)}>
        <span class="hub-glyph">${t.glyph}</span><strong>${t.name}</strong><small>${t.line}</small><span>Use template →</span></button>`,
    )}
  </div>`;
}

function identityStep(s: WorkstationSetup): TemplateResult {
  return html`<div class="hub-step-head"><span>01</span><h3>Name this workspace</h3>
      <p>The stable ID keeps assignments connected.</p></div>
    <label>Workstation name<input type="text" name="name" required maxlength="50" .value=${s.name} /></label>
    <label>Stable ID<input type="text" name="handle" required maxlength="30" placeholder="product-engineering-desk" .value=${s.handle} /></label>
    <label>Purpose<textarea name="purpose" required rows="3" .value=${s.purpose}></textarea></label>`;
}

function configureStep(s: WorkstationSetup, workers: readonly WorkerChoice[]): TemplateResult {
  return html`<div class="hub-step-head"><span>02</span><h3>Configure the station</h3>
      <p>Choose its appearance and initial operator.</p></div>
    <label>Surface color<input type="color" name="color" .value=${s.color} /></label>
    <label>Assign employee<select name="assignedWorkerId">
      <option value="" ?selected=${!s.assignedWorkerId}>Unassigned</option>
      ${workers.map((w) => html`<option value=${w.id} ?selected=${s.assignedWorkerId === w.id}>${w.name} · @${w.id}</option>`)}
    </select></label>
    <p class="hub-note">The station will use the next available office position.</p>`;
}

function reviewStep(s: WorkstationSetup, on: WorkstationCreatorHandlers): TemplateResult {
  return html`<div class="hub-step-head"><span>03</span><h3>Review and test placement</h3>
      <p>Validate the station before adding it to the live office.</p></div>
    <dl class="hub-review">
      <dt>Name</dt><dd data-review="name">${s.name}</dd>
      <dt>ID</dt><dd data-review="id">${s.handle}</dd>
      <dt>Template</dt><dd data-review="template">${templateOf(s.templateId).name}</dd>
      <dt>Employee</dt><dd data-review="employee">${s.assignedWorkerId ? `@${s.assignedWorkerId}` : 'Unassigned'}</dd>
    </dl>
    <button type="button" class="hub-test ${s.tested ? 'passed' : ''}" data-action="workstation-test" @click=${on.test}>
      <span>${s.tested ? '✓' : '⚡'}</span> <strong>${s.tested ? 'Placement passed' : 'Test placement'}</strong>
      <small>${s.tested ? 'Ready to add to the office' : 'Check ID, bounds, and floor position'}</small>
    </button>`;
}

function stepBody(s: WorkstationSetup, workers: readonly WorkerChoice[], on: WorkstationCreatorHandlers): TemplateResult {
  if (s.step === 1) return identityStep(s);
  if (s.step === 2) return configureStep(s, workers);
  if (s.step === 3) return reviewStep(s, on);
  return templateStep(s, on);
}

/**
 * The four-step dialog with its preview beside the form; each render replaces
 * it whole from the setup. `render` numbers the render: each one gets a canvas
 * of its own, since a canvas whose context was lost never gives a working one again.
 */
export function workstationCreatorView(
  s: WorkstationSetup,
  render: number,
  workers: readonly WorkerChoice[],
  on: WorkstationCreatorHandlers,
): TemplateResult {
  const backdrop = (e: Event) => {
    if (e.target === e.currentTarget) on.close();
  };
  const template = templateOf(s.templateId);
  return html`<div class="hub-modal-backdrop" data-workstation-creator @click=${backdrop}>
    <section class="hub-modal workstation-creator" role="dialog" aria-modal="true" aria-label="Create workstation">
      <header><small class="hub-eyebrow">Office builder</small><h2>Create workstation</h2>
        <p>Add a persistent execution space to the 3D office.</p>
        <button type="button" class="hub-close" aria-label="Close" data-action="workstation-close" @click=${on.close}>×</button>
      </header>
      ${stepProgress(STEPS, s.step)}
      <div class="workstation-creator-body">
        <form class="hub-step" data-step-body=${s.step} data-workstation-form novalidate
          @input=${on.input} @change=${on.input} @submit=${(e: Event) => e.preventDefault()}>
          ${stepBody(s, workers, on)}
        </form>
        <aside class="workstation-preview">
          ${keyed(render, html`<canvas data-workstation-preview aria-label="Workstation preview"></canvas>`)}
          <small>Live 3D preview</small><span class="hub-tag live">● Available</span>
          <strong data-preview-name>${s.name || template.name}</strong><small>${template.line}</small>
          <small class="hub-preview-hint">Drag to rotate · Scroll to zoom</small>
        </aside>
      </div>
      ${stepFooter({
        prefix: 'workstation',
        step: s.step,
        count: STEPS.length,
        back: on.back,
        next: on.next,
        finish: { label: 'Create workstation', action: 'workstation-create', enabled: s.tested, run: on.create },
      })}
    </section>
  </div>`;
}
