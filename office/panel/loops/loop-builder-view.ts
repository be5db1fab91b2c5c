import { html, type TemplateResult } from 'lit-html';
import { keyed } from 'lit-html/directives/keyed.js';
import { LOOP_TEMPLATES } from '../../core/loops/loop-templates';
import { LOOP_LAST_STEP, LOOP_WIZARD_STEPS } from './loop-form';

/** The open builder: which step shows and which template is marked. */
export interface LoopBuilderState {
  step: number;
  templateId: string;
  /** Counts openings, so each opening starts from a fresh form. */
  opening: number;
}

/** What the builder's controls do. */
export interface LoopBuilderHandlers {
  close(): void;
  next(): void;
  back(): void;
  chooseTemplate(templateId: string): void;
  submit(event: SubmitEvent): void;
}

// Fields carry no value bindings: the form keeps what the user typed across
// renders, and choosing a template writes its presets into the fields directly.

function field(step: number, current: number, label: string, control: TemplateResult): TemplateResult {
  return html`<label class="loop-field" data-loop-step=${step} ?hidden=${step !== current}><span>${label}</span>${control}</label>`;
}

function templateCards(state: LoopBuilderState, on: LoopBuilderHandlers): TemplateResult {
  return html`<div class="wp-loop-templates" data-loop-step="0" ?hidden=${state.step !== 0}>
    <div class="wp-section-head"><span>Loop templates</span><span>Quick start</span></div>
    <div class="wp-grid">${LOOP_TEMPLATES.map(
      (t) => html`<button type="button" class=${`wp-template-card ${t.id === state.templateId ? 'chosen' : ''}`}
        data-action="loop-template" data-template=${t.id} aria-pressed=${String(t.id === state.templateId)}
        @click=${() => on.chooseTemplate(t.id)}><span>${t.icon}</span><strong>${t.name}</strong><small>${t.description}</small></button>`,
    )}</div></div>`;
}

function form(
  state: LoopBuilderState,
  workers: readonly { id: string; label: string }[],
  on: LoopBuilderHandlers,
): TemplateResult {
  const s = state.step;
  const kit = s >= 2 && s <= 7;
  return html`<form class="loop-form wp-loop-form" data-loop-form @submit=${on.submit}>
    <ol class="wp-steps wp-loop-progress">${LOOP_WIZARD_STEPS.map(
      (step, i) => html`<li class=${i === s ? 'active' : i < s ? 'complete' : ''} data-loop-marker=${i}>
        <span>${i + 1}</span><small>${step.marker}</small></li>`,
    )}</ol>
    ${templateCards(state, on)}
    <select name="templateId" hidden>${LOOP_TEMPLATES.map(
      (t) => html`<option value=${t.id}>${t.name} · ${t.category}</option>`,
    )}</select>
    ${field(1, s, 'Loop name', html`<input name="name" type="text" required maxlength="80" />`)}
    ${field(1, s, 'Purpose', html`<textarea name="goal" required maxlength="1200"></textarea>`)}
    ${field(1, s, 'Primary worker', html`<select name="workerId">${workers.map(
      (w) => html`<option value=${w.id} ?selected=${w.id === 'jordan'}>${w.label}</option>`,
    )}</select>`)}
    <div class="loop-info" data-loop-step="1" ?hidden=${s !== 1}><span>Execution</span><strong>Codex</strong>
      <small>Tools and MCP access managed by Codex</small></div>
    <fieldset class="loop-kit" ?hidden=${!kit}>
      <legend>Loop Kit</legend>
      ${field(2, s, '1. Automation', html`<select name="automationMode">
        <option value="manual" selected>Manual trigger</option>
        <option value="schedule">Schedule</option>
        <option value="event">Event or condition</option></select>`)}
      ${field(2, s, 'Trigger details', html`<input name="automationValue" type="text" placeholder="Every weekday at 9 AM or on commit" />`)}
      ${field(3, s, '2. Isolated worktrees per parallel lane', html`<input name="worktreeEnabled" type="checkbox" />`)}
      ${field(4, s, '3. Skills / playbooks', html`<input name="skills" type="text" placeholder="project-dev-rules, issue-triage" />`)}
      ${field(4, s, 'Skill instructions', html`<textarea name="skillInstructions" placeholder="Conventions and procedures for every lane"></textarea>`)}
      ${field(5, s, '4. Connectors through Codex', html`<input name="connectors" type="text" placeholder="GitHub, Linear, Slack" />`)}
      ${field(6, s, '5. Maker + checker subagents', html`<input name="subagentsEnabled" type="checkbox" />`)}
      ${field(6, s, 'Maker role', html`<input name="maker" type="text" value="Maker" />`)}
      ${field(6, s, 'Checker role', html`<input name="checker" type="text" value="Verifier" />`)}
      ${field(7, s, '6. Persistent memory', html`<input name="memoryEnabled" type="checkbox" checked />`)}
      ${field(7, s, 'Memory key', html`<input name="memoryKey" type="text" placeholder=".loop/project-state" />`)}
    </fieldset>
    ${field(8, s, 'Completion condition', html`<textarea name="completionCondition" required maxlength="800"></textarea>`)}
    ${field(8, s, 'Maximum iterations', html`<input name="maxIterations" type="number" required min="1" max="10" value="3" />`)}
    ${field(8, s, 'Maximum runtime (minutes)', html`<input name="maxRuntimeMinutes" type="number" required min="1" max="240" value="30" />`)}
    ${field(8, s, 'Require approval for external actions', html`<input name="requireApproval" type="checkbox" checked />`)}
    ${field(8, s, 'Stop on error', html`<input name="stopOnError" type="checkbox" checked />`)}
    <div class="wp-creator-nav wp-loop-nav">
      <button type="button" data-action="loop-back" ?disabled=${s === 0} @click=${on.back}>← Back</button>
      <span class="wp-loop-title" data-loop-title>${LOOP_WIZARD_STEPS[s].title}</span>
      <button type="button" class="wp-primary" data-action="loop-next" ?hidden=${s === LOOP_LAST_STEP} @click=${on.next}>Next →</button>
    </div>
    <div class="loop-actions wp-item-actions" ?hidden=${s !== LOOP_LAST_STEP}>
      <button type="button" data-action="loop-cancel-builder" @click=${on.close}>Cancel</button>
      <button type="submit" name="intent" value="save" data-action="loop-save">Save Loop</button>
      <button type="submit" class="wp-primary" name="intent" value="run" data-action="loop-save-run">Save &amp; Run</button>
    </div>
  </form>`;
}

/** The loop builder inside the worker panel; `engineer` is the project lane worker's shown name. */
export function loopBuilderView(
  state: LoopBuilderState,
  engineer: string,
  workers: readonly { id: string; label: string }[],
  on: LoopBuilderHandlers,
): TemplateResult {
  return html`<section class="wp-creator wp-loop-builder" data-loop-builder>
    <button type="button" class="wp-close" data-action="loop-close" aria-label="Close" @click=${on.close}>×</button>
    <span class="wp-eyebrow">${engineer} · Loop Engineer</span>
    <h3>Create loop</h3>
    <p>Build a bounded workflow through Codex and the office team.</p>
    ${keyed(state.opening, form(state, workers, on))}
  </section>`;
}
