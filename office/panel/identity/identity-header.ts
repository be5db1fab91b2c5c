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

/**
 * Who the worker is and where. The face and name editors arrive with the agent
 * creator; until then the avatar is shown without controls.
 */
export function identityHeader(
  worker: WorkerRecord,
  profile: LaneProfile,
  workstationName: string,
  avatar: string | undefined,
): TemplateResult {
  return html`<header class="wp-identity">
    <div class="wp-avatar" aria-hidden="true">
      ${avatar ? html`<img src=${avatar} alt="" />` : html`<span>${worker.name.charAt(0)}</span>`}
    </div>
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
