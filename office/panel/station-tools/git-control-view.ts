import { html, nothing, type TemplateResult } from 'lit-html';
import type { GitCapabilities, GitLane, GitLaneDiff } from '@tellaro/protocol/git-lanes';
import { diffView } from './diff-view';

export type GitAction = 'refresh' | 'open' | 'commit' | 'push' | 'pull-request';

export interface GitControlHandlers {
  connect(): void;
  createLane(): void;
  run(laneId: string, action: GitAction): void;
  review(laneId: string): void;
  closeReview(): void;
}

/** What the block shows: loading, an error, or the repository with its lanes. */
export type GitBlockModel =
  | { phase: 'loading' }
  | { phase: 'error'; error: string }
  | { phase: 'ready'; capabilities: GitCapabilities; lanes: readonly GitLane[] };

/** A lane's review: asked for, shown, or refused. */
export type LaneReview =
  | { laneId: string; phase: 'loading' }
  | { laneId: string; phase: 'ready'; diff: GitLaneDiff }
  | { laneId: string; phase: 'error'; error: string };

function header(status: TemplateResult): TemplateResult {
  return html`<header class="ws-git-head"><div><small class="wp-eyebrow">Git execution lanes</small><h5>Repository Control</h5></div>${status}</header>`;
}

function laneCard(
  lane: GitLane,
  options: { github: boolean; dirty: boolean; review: LaneReview | undefined; on: GitControlHandlers },
): TemplateResult {
  const { on, review } = options;
  const act = (action: GitAction) => () => on.run(lane.id, action);
  return html`<div class="ws-lane" data-lane-id=${lane.id}>
    <div class="ws-lane-text"><strong>${lane.title}</strong><small>${lane.branchName}</small><small>${lane.workerId} lane</small></div>
    <div class="ws-lane-actions">
      <button type="button" data-git-action="refresh" @click=${act('refresh')}>Status</button>
      ${options.dirty
        ? html`<button type="button" data-git-action="review" @click=${() => on.review(lane.id)}>Review changes</button>`
        : nothing}
      <button type="button" data-git-action="open" @click=${act('open')}>Open</button>
      <button type="button" data-git-action="commit" @click=${act('commit')}>Commit…</button>
      <button type="button" data-git-action="push" @click=${act('push')}>Push…</button>
      ${options.github ? html`<button type="button" data-git-action="pull-request" @click=${act('pull-request')}>PR…</button>` : nothing}
    </div>
    ${review?.phase === 'loading' ? html`<p class="ws-review-note">Reading the changes…</p>` : nothing}
    ${review?.phase === 'error' ? html`<p class="ws-review-note" data-review-error>${review.error}</p>` : nothing}
    ${review?.phase === 'ready' ? diffView(review.diff, on.closeReview) : nothing}
  </div>`;
}

export function gitControlView(options: {
  model: GitBlockModel;
  dirtyLanes: ReadonlySet<string>;
  review: LaneReview | undefined;
  on: GitControlHandlers;
}): TemplateResult {
  const { model, on } = options;
  if (model.phase === 'loading') return html`<section class="ws-git" data-git-control>Inspecting Git workspace…</section>`;
  if (model.phase === 'error') {
    return html`<section class="ws-git" data-git-control data-git-phase="error">
      ${header(html`<span class="ws-git-tag">Local Git</span>`)}<p data-git-error>${model.error || 'Git unavailable'}</p></section>`;
  }
  const { capabilities, lanes } = model;
  const repository = capabilities.repository;
  const hasRepository = Boolean(repository && Object.keys(repository).length);
  const github = capabilities.github?.available === true;
  const runtime = capabilities.runtime?.name || 'Codex';
  const remote = repository?.remoteUrl;
  return html`<section class="ws-git" data-git-control data-git-phase="ready">
    ${header(html`<span class="ws-git-status">● ${runtime} connected</span>`)}
    <div class="ws-git-row">
      <span data-git-branch>⑂ ${repository?.branch || 'Not initialized'}</span>
      <span data-git-github>◉ GitHub ${github ? 'available through Codex' : 'plugin not detected'}</span>
    </div>
    ${remote
      ? html`<div class="ws-git-remote"><strong>origin</strong><span title=${remote}>${remote}</span>
          <button type="button" data-action="git-connect" @click=${on.connect}>Manage</button></div>`
      : html`<button type="button" data-action="git-connect" @click=${on.connect}>
          ${hasRepository ? '＋ Connect GitHub repository' : '⑂ Initialize Git with Codex'}</button>`}
    ${hasRepository
      ? lanes.length
        ? lanes.map((lane) =>
            laneCard(lane, {
              github,
              dirty: options.dirtyLanes.has(lane.id),
              review: options.review?.laneId === lane.id ? options.review : undefined,
              on,
            }),
          )
        : html`<p class="ws-git-note">No isolated lanes yet. Software campaigns create one automatically.</p>`
      : html`<p class="ws-git-note">Codex will perform repository setup after your approval. Tellaro will independently verify the result.</p>`}
    ${hasRepository ? html`<button type="button" data-action="git-create-lane" @click=${on.createLane}>＋ Create worktree lane</button>` : nothing}
  </section>`;
}
