import { html, nothing, type TemplateResult } from 'lit-html';
import type { WorkerRecord, WorkerStatus, WorkstationRecord } from '../../core/types';
import type { LaneProfile } from '../collaborators';

const DOT_COLORS: Record<string, string> = {
  idle: '#34b66d',
  completed: '#34b66d',
  walking: '#00cde4',
  working: '#00cde4',
  waiting: '#dc9a38',
};

export function presenceDotColor(status: string): string {
  return DOT_COLORS[status] ?? '#a99b8e';
}

export function presenceWord(status: WorkerStatus | string): string {
  return status === 'completed' ? 'Task complete' : status;
}

/** Where the worker is: its current workstation, else its lane's default one, else the floor. */
export function presenceWorkstation(
  worker: WorkerRecord,
  profile: LaneProfile,
  lookup: (id: string) => WorkstationRecord | undefined,
): string {
  const id = worker.currentWorkstationId || profile.defaultWorkstationId;
  return (id && lookup(id)?.name) || 'Office floor';
}

/** What the identity header's controls do. */
export interface IdentityHandlers {
  rename(workerId: string): void;
  chooseAvatar(workerId: string, file: File | undefined): void;
}

/** Who the worker is and where, with the controls that change the face and the name. */
export function identityHeader(
  worker: WorkerRecord,
  profile: LaneProfile,
  workstationName: string,
  avatar: string | undefined,
  on: IdentityHandlers,
): TemplateResult {
  const openChooser = (event: Event) => {
    const input = (event.currentTarget as HTMLElement).parentElement?.querySelector<HTMLInputElement>('input[type="file"]');
    if (!input) return;
    // Cleared first, so choosing the same file again still reports a change.
    input.value = '';
    input.click();
  };
  return html`<header class="wp-identity">
    <button type="button" class="wp-avatar" data-action="change-avatar" title="Change face overlay"
      aria-label=${`Change ${worker.name} avatar`} @click=${openChooser}>
      ${avatar ? html`<img src=${avatar} alt="" />` : html`<span>${worker.name.charAt(0)}</span>`}
      <span class="wp-avatar-edit" aria-hidden="true">edit</span>
    </button>
    <input type="file" hidden accept="image/png,image/webp" data-avatar-file
      @change=${(event: Event) => on.chooseAvatar(worker.id, (event.currentTarget as HTMLInputElement).files?.[0])} />
    <div class="wp-identity-text">
      <h2>${worker.name}</h2>
      <div class="wp-role">${profile.role}</div>
      <div class="wp-presence" data-presence>
        <span class="wp-dot" style=${`background:${presenceDotColor(worker.status)}`}></span>
        <span class="wp-presence-status">${presenceWord(worker.status)}</span>
        <span class="wp-presence-sep">·</span>
        <span class="wp-presence-place">${workstationName}</span>
      </div>
    </div>
    <button type="button" class="wp-rename" data-action="rename-worker" title="Rename worker"
      aria-label=${`Rename ${worker.name}`} @click=${() => on.rename(worker.id)}>•••</button>
  </header>
  <div class="wp-tags">${profile.tags.map((t) => html`<span class="wp-tag">${t}</span>`)}</div>`;
}

/**
 * The attention card. `blocking` marks a pending approval: a run is stopped on
 * it, so the card stays in every view instead of stepping aside.
 */
export function attentionCard(
  worker: WorkerRecord,
  review: TemplateResult | typeof nothing,
  blocking: boolean,
  onReview: () => void,
): TemplateResult {
  return html`<section class="wp-attention" data-aside="attention" data-blocking=${blocking ? 'true' : 'false'}>
    <div class="wp-attention-head">
      <strong>Action required</strong>
      <p>${worker.activity || 'This worker needs your attention'}</p>
      <button type="button" class="wp-button" data-action="attention-review" @click=${onReview}>Review</button>
    </div>
    ${review}
  </section>`;
}
