import { html, nothing, render, type TemplateResult } from 'lit-html';
import { keyed } from 'lit-html/directives/keyed.js';
import { roleLaneLabel } from '../../core/roster/roles';
import { SettingsKeys, type Settings } from '../../core/settings';
import type { ToastTone, Vec3, WorkerDefinition } from '../../core/types';
import type { LivePreview } from '../overview/preview-host';
import {
  AGENT_TEMPLATES,
  CREATOR_STEPS,
  CREATOR_SWATCHES,
  MAX_HANDLE,
  agentTemplate,
  initialCreatorState,
  normaliseHandle,
  type AgentCreatorState,
} from './agent-templates';

/** What the live preview shows of the agent being made. */
export interface AgentPreviewLook {
  name: string;
  role: string;
  color: string;
}

export interface AgentCreatorDeps {
  root: HTMLElement;
  workers: {
    getById(workerId: string): unknown;
    getDefinition(workerId: string): WorkerDefinition | undefined;
    add(definition: WorkerDefinition): unknown;
    nextStartPosition(): Vec3;
  };
  lanes: {
    get(workerId: string): { skills: unknown[] } | undefined;
    addDerived(owner: { id: string; name: string; role: string }, sourceId: string | undefined, purpose?: string): unknown;
  };
  settings: Settings;
  notify(message: string, tone: ToastTone): void;
  /** Selects the new worker (its figure and its details) and refreshes the counters. */
  joined(workerId: string): void;
  /** Builds the 3D preview on the canvas; none where there is no WebGL. */
  preview?(canvas: HTMLCanvasElement, look: AgentPreviewLook): LivePreview | undefined;
}

type Field = 'name' | 'handle' | 'purpose' | 'color';

/**
 * The guided creator of a new worker (an execution lane): template, identity,
 * colour, loadout, then a check before it joins the office. Every change
 * re-renders the dialog; typing only refreshes the preview's captions.
 */
export class AgentCreator {
  state: AgentCreatorState | undefined;
  private host: HTMLElement | undefined;
  private preview: LivePreview | undefined;
  /** Each preview gets a canvas of its own: the previous one's context is lost on dispose and never draws again. */
  private previewCanvas = 0;
  private readonly deps: AgentCreatorDeps;
  private readonly onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape') this.close();
  };

  constructor(deps: AgentCreatorDeps) {
    this.deps = deps;
  }

  open(): void {
    this.state = initialCreatorState();
    if (!this.host) {
      this.host = this.deps.root.ownerDocument.createElement('div');
      this.host.className = 'agent-creator';
      this.deps.root.append(this.host);
      this.deps.root.ownerDocument.addEventListener('keydown', this.onKey);
    }
    this.render();
  }

  close(): void {
    this.disposePreview();
    this.deps.root.ownerDocument.removeEventListener('keydown', this.onKey);
    this.host?.remove();
    this.host = undefined;
    this.state = undefined;
  }

  private disposePreview(): void {
    this.preview?.dispose();
    this.preview = undefined;
  }

  private field(name: Field): HTMLInputElement | HTMLTextAreaElement | null {
    return this.host?.querySelector<HTMLInputElement | HTMLTextAreaElement>(`[data-creator-field="${name}"]`) ?? null;
  }

  /** Copies the fields of the current step into the state; with `validate`, fails on the first invalid one. */
  capture(validate: boolean): boolean {
    const state = this.state;
    if (!state) return false;
    const fields = (['name', 'handle', 'purpose', 'color'] as const).map((name) => [name, this.field(name)] as const);
    if (validate) {
      for (const [, element] of fields) {
        if (element && !element.checkValidity()) {
          element.reportValidity();
          return false;
        }
      }
    }
    for (const [name, element] of fields) {
      if (!element) continue;
      const value = element.value.trim();
      if (name === 'handle') state.handle = value ? normaliseHandle(value) : '';
      // A colour field reports lower case; the office keeps colours as #RRGGBB.
      else if (name === 'color') state.color = value.toUpperCase();
      else state[name] = value;
    }
    return true;
  }

  private next(): void {
    if (!this.state || !this.capture(true)) return;
    this.state.step = Math.min(this.state.step + 1, 4);
    this.render();
  }

  private back(): void {
    if (!this.state) return;
    this.capture(false);
    this.state.step = Math.max(this.state.step - 1, 0);
    this.render();
  }

  private chooseTemplate(id: AgentCreatorState['templateId']): void {
    if (!this.state) return;
    this.state.templateId = id;
    this.state.color = agentTemplate(id).color;
    this.state.step = 1;
    this.render();
  }

  private chooseColor(color: string): void {
    if (!this.state) return;
    this.capture(false);
    this.state.color = color;
    this.render();
  }

  private test(): void {
    if (!this.state || !this.capture(true)) return;
    this.state.tested = true;
    this.render();
    this.deps.notify('Agent configuration is ready', 'success');
  }

  private create(): void {
    const state = this.state;
    if (!state) return;
    if (!this.capture(true) || !state.tested) {
      this.deps.notify('Test the agent configuration before creating it', 'info');
      return;
    }
    this.save(state);
  }

  private save(state: AgentCreatorState): void {
    const { workers, lanes, settings } = this.deps;
    const id = state.handle;
    if (!id || !state.name || workers.getById(id)) {
      this.deps.notify(`@${id} already exists. Choose another handle.`, 'info');
      state.step = 1;
      state.tested = false;
      this.render();
      return;
    }
    const template = agentTemplate(state.templateId);
    const source = workers.getDefinition(template.sourceLane);
    workers.add({
      id,
      name: state.name,
      role: template.id,
      status: 'idle',
      capabilities: [...(source?.capabilities ?? [])],
      color: state.color,
      startPosition: workers.nextStartPosition(),
    });
    lanes.addDerived({ id, name: state.name, role: template.id }, template.sourceLane, state.purpose);
    settings.writeJson(SettingsKeys.customProfile(id), { sourceId: template.sourceLane, purpose: state.purpose });
    const name = state.name;
    this.close();
    this.deps.joined(id);
    this.deps.notify(`${name} joined the office as @${id}`, 'success');
  }

  /** Typing refreshes only the preview's captions. */
  private typed(): void {
    if (!this.state || !this.host) return;
    this.capture(false);
    this.renderCaptions(this.state);
  }

  /** Its own render root, so typing redraws two lines and not the fields being typed in. */
  private renderCaptions(state: AgentCreatorState): void {
    const captions = this.host?.querySelector<HTMLElement>('[data-preview-captions]');
    if (!captions) return;
    render(
      html`<strong data-preview-name>${state.name || 'New operator'}</strong>
        <small data-preview-subtitle>${previewSubtitle(state)}</small>`,
      captions,
    );
  }

  render(): void {
    const state = this.state;
    if (!state || !this.host) return;
    this.disposePreview();
    this.previewCanvas++;
    render(this.template(state), this.host);
    this.renderCaptions(state);
    const canvas = this.host.querySelector<HTMLCanvasElement>('canvas[data-agent-preview]');
    if (canvas && this.deps.preview) {
      try {
        this.preview = this.deps.preview(canvas, { name: state.name || 'New operator', role: roleLaneLabel(state.templateId) ?? '', color: state.color });
      } catch {
        this.preview = undefined; // no WebGL here: the dialog works without the figure
      }
    }
  }

  private template(state: AgentCreatorState): TemplateResult {
    const template = agentTemplate(state.templateId);
    const input = () => this.typed();
    const body = [
      () => html`<div class="creator-templates">
        ${AGENT_TEMPLATES.map(
          (t) => html`<button type="button" class="creator-template" data-template=${t.id} @click=${() => this.chooseTemplate(t.id)}>
            <span class="creator-glyph">${t.glyph}</span><strong>${t.title}</strong><small>${t.description}</small>
            <span class="creator-use">Use template →</span>
          </button>`,
        )}
      </div>`,
      () => html`${stepHead('01', 'Give your operator an identity', 'The handle stays stable even if the display name changes later.')}
        <label>Display name <input data-creator-field="name" required maxlength="40" .value=${state.name} @input=${input} /></label>
        <label
          >Command handle
          <span class="creator-handle">@<input data-creator-field="handle" required maxlength=${MAX_HANDLE} placeholder="new-agent" .value=${state.handle} @input=${input} /></span>
        </label>
        <label
          >Purpose
          <textarea data-creator-field="purpose" required maxlength="240" placeholder="What should this operator own?" .value=${state.purpose} @input=${input}></textarea>
        </label>`,
      () => html`${stepHead('02', 'Customize the capsule', 'Choose a signature color. Face overlays can be added after creation.')}
        <label>Capsule color <input type="color" data-creator-field="color" .value=${state.color.toLowerCase()} @change=${(e: Event) => this.chooseColor((e.currentTarget as HTMLInputElement).value.toUpperCase())} /></label>
        <div class="creator-swatches">
          ${CREATOR_SWATCHES.map(
            (color) => html`<button type="button" class="creator-swatch" data-swatch=${color} aria-label=${`Use ${color}`}
              aria-pressed=${color === state.color ? 'true' : 'false'} style=${`background:${color}`} @click=${() => this.chooseColor(color)}></button>`,
          )}
        </div>
        <p class="creator-note"><span>✦</span> <strong>Live character preview</strong> Drag the preview to rotate and scroll to zoom.</p>`,
      () => html`${stepHead('03', 'Starting loadout', 'This agent inherits useful actions, skills, and tools from its template.')}
        <ul class="creator-facts">
          <li><span>${template.glyph}</span><strong>${template.title}</strong><small>Role and routing profile</small></li>
          <li><span>◆</span><strong>${this.deps.lanes.get(template.sourceLane)?.skills.length ?? 0} skills</strong><small>Inherited specialist playbooks</small></li>
          <li><span>⌁</span><strong>Codex execution</strong><small>Tools remain capability-based</small></li>
        </ul>
        <p class="creator-note">You can add or customize skills, tools, loops, and the face overlay from the new agent’s inventory after creation.</p>`,
      () => html`${stepHead('04', 'Review and test', 'Confirm the identity and run a local configuration check.')}
        <dl class="creator-review">
          <dt>Name</dt><dd>${state.name || 'Not set'}</dd>
          <dt>Handle</dt><dd>@${state.handle || 'not-set'}</dd>
          <dt>Template</dt><dd>${template.title}</dd>
          <dt>Execution</dt><dd>Local · Codex</dd>
        </dl>
        <button type="button" class="creator-test" data-creator-test data-passed=${state.tested ? 'true' : 'false'} @click=${() => this.test()}>
          ${state.tested
            ? html`<span>✓</span><strong>Configuration passed</strong><small>Ready to join the office</small>`
            : html`<span>⚡</span><strong>Test configuration</strong><small>Validate identity, template, and local persistence</small>`}
        </button>`,
    ][state.step];

    return html`<div class="dialog-backdrop creator-backdrop" data-creator-backdrop @click=${() => this.close()}></div>
      <section class="dialog-card creator-card" role="dialog" aria-modal="true" aria-labelledby="creator-title">
        <header>
          <p class="eyebrow">Workforce builder</p>
          <h2 id="creator-title">Create new agent</h2>
          <p>Build a persistent office operator from a specialist template.</p>
          <button type="button" class="dialog-close" aria-label="Close" @click=${() => this.close()}>×</button>
        </header>
        <ol class="creator-progress">
          ${CREATOR_STEPS.map(
            (label, i) => html`<li class=${i === state.step ? 'active' : i < state.step ? 'complete' : ''}>
              <span>${i < state.step ? '✓' : i + 1}</span>${label}</li>`,
          )}
        </ol>
        <div class="creator-main">
          <div class="creator-form" data-creator-step=${state.step}>${body()}</div>
          <aside class="creator-preview">
            <p><strong>Live 3D preview</strong> <span>● Ready</span></p>
            ${keyed(this.previewCanvas, html`<canvas data-agent-preview aria-label="3D preview of new agent"></canvas>`)}
            <div class="creator-captions" data-preview-captions></div>
            <small>Drag to rotate · Scroll to zoom</small>
          </aside>
        </div>
        <footer>
          <button type="button" class="button" data-creator-back ?disabled=${state.step === 0} @click=${() => this.back()}>← Back</button>
          <span>Step ${state.step + 1} of 5</span>
          ${state.step < 4
            ? html`<button type="button" class="button primary" data-creator-next @click=${() => this.next()}>Next →</button>`
            : html`<button type="button" class="button primary" data-creator-create ?disabled=${!state.tested} @click=${() => this.create()}>Create agent</button>`}
        </footer>
      </section>`;
  }
}

function previewSubtitle(state: AgentCreatorState): string {
  return `${agentTemplate(state.templateId).title} · @${state.handle || 'handle'}`;
}

function stepHead(number: string, title: string, text: string): TemplateResult | typeof nothing {
  return html`<p class="creator-step-number">${number}</p>
    <h3>${title}</h3>
    <p class="creator-step-text">${text}</p>`;
}
