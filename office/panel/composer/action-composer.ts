import { html, nothing, type TemplateResult } from 'lit-html';
import type { InboxItem, TaskType } from '../../core/types';
import type { BriefPreset } from '../../core/lanes/lane-types';
import { laneCapability, type CapableWorker } from '../../core/lanes/lane-capability';
import { PLATFORM_WORDS } from '../../core/platform-words';
import type { LaneAction, LaneProfile } from '../collaborators';
import { inboxGlyph, inboxSubtitle } from '../inbox/inbox-store';

export const BRIEF_MAX = 1200;
export const TITLE_BRIEF_CHARS = 64;

function contextTooltip(item: InboxItem): string {
  return item.path || item.content || item.title;
}

/** What the composer's controls do. */
export interface ComposerHandlers {
  close(): void;
  /** A quick template: its brief goes through the template dialog. */
  preset(preset: BriefPreset): void;
  /** "Browse…": asks for the target project folder; the button shows the wait. */
  browse(button: HTMLButtonElement): void;
  submit(event: SubmitEvent): void;
}

export function composerView(
  workerName: string,
  profile: LaneProfile,
  action: LaneAction,
  inbox: readonly InboxItem[],
  lastWorkspace: string,
  on: ComposerHandlers,
): TemplateResult {
  const presets = action.presets ?? [];
  return html`<section class="wp-composer" data-aside="composer" data-action-id=${action.id}>
    <div class="wp-composer-head"><span class="wp-card-title">Inventory action</span>
      <button type="button" class="wp-close" data-action="composer-close" aria-label="Close" @click=${on.close}>×</button></div>
    <span class="wp-eyebrow">${workerName} → ${action.name}</span>
    <h3>${action.name}</h3>
    <form class="wp-composer-form" data-composer-form @submit=${on.submit}>
      ${presets.length
        ? html`<div class="wp-presets"><span>Quick templates</span>${presets.map(
            (p, i) => html`<button type="button" data-action="preset" data-preset=${i} @click=${() => on.preset(p)}>${p.name}</button>`,
          )}</div>`
        : nothing}
      <label class="wp-field"><span>Brief</span>
        <textarea name="brief" maxlength=${BRIEF_MAX} required placeholder=${`Tell ${workerName} what you need…`}></textarea></label>
      ${inbox.length
        ? html`<fieldset class="wp-context"><legend>Context from Inbox <small>${inbox.length} available</small></legend>
            ${inbox.map(
              (item) => html`<label class="wp-context-item" title=${contextTooltip(item)}>
                <input type="checkbox" name="context" value=${item.id} />
                <span class="wp-glyph">${inboxGlyph(item.type)}</span>
                <span><strong>${item.title}</strong><small>${inboxSubtitle(item)}</small></span></label>`,
            )}</fieldset>`
        : html`<p class="wp-note">No Inbox context selected. You can run with the brief alone or add context from the Inbox tab.</p>`}
      ${profile.taskType === 'development'
        ? html`<label class="wp-field"><span>Target project</span>
            <span class="wp-inline"><input name="workspace" placeholder=${PLATFORM_WORDS.exampleProjectFolder} value=${lastWorkspace} />
            <button type="button" data-action="browse"
              @click=${(e: Event) => on.browse(e.currentTarget as HTMLButtonElement)}>Browse…</button></span></label>`
        : nothing}
      <label class="wp-field"><span>Tool</span>
        <select name="tool">${profile.tools.map((t) => html`<option>${t.name}</option>`)}</select></label>
      <button type="submit" class="wp-primary">Start work with Codex <span>→</span></button>
    </form>
  </section>`;
}

export interface ComposerSubmission {
  title: string;
  description: string;
  taskType: TaskType;
  workspacePath?: string;
  contextItems: InboxItem[];
  requiredCapability: string;
}

export type ComposerOutcome =
  | { kind: 'nothing' }
  | { kind: 'refused'; message: string }
  | { kind: 'task'; task: ComposerSubmission };

/**
 * Reads a submitted composer into the task to create, or why not: a worker
 * lacking what the action needs is refused here, before any task exists.
 */
export function readComposer(
  form: HTMLFormElement,
  action: LaneAction,
  profile: LaneProfile,
  inbox: readonly InboxItem[],
  worker: CapableWorker,
): ComposerOutcome {
  const data = new FormData(form);
  const brief = String(data.get('brief') ?? '').trim();
  const workspace = String(data.get('workspace') ?? '').trim();
  const ticked = new Set(data.getAll('context').map(String));
  const contextItems = inbox.filter((i) => ticked.has(i.id));
  if (!brief) return { kind: 'nothing' };
  const capability = laneCapability(worker, profile, action);
  if (!capability.ok) return { kind: 'refused', message: capability.message };
  if (profile.taskType === 'development' && !workspace) {
    return { kind: 'refused', message: 'Choose a target project for Codex' };
  }
  return {
    kind: 'task',
    task: {
      title: `${action.name}: ${brief.slice(0, TITLE_BRIEF_CHARS)}`,
      description: brief,
      taskType: profile.taskType,
      workspacePath: workspace || undefined,
      contextItems,
      requiredCapability: capability.capability,
    },
  };
}
