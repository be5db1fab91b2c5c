import { html, nothing, type TemplateResult } from 'lit-html';
import type { GitCapabilities, GitLane, GitLaneDiff, GitLaneSetup } from '@tellaro/protocol/git-lanes';
import { diffView } from './diff-view';
import type { ReviewAnchor, ReviewComment } from './review-comments';

export type GitAction = 'refresh' | 'open' | 'commit' | 'push' | 'pull-request' | 'merge' | 'remove' | 'setup';

export interface GitControlHandlers {
  connect(): void;
  createLane(): void;
  run(laneId: string, action: GitAction): void;
  review(laneId: string): void;
  closeReview(): void;
  comment(anchor: ReviewAnchor): void;
  dropComment(index: number): void;
  sendComments(): void;
}

/** What a lane's card knows besides the lane. */
export interface LaneExtras {
  dirty: boolean;
  baseBranch: string;
  setup?: GitLaneSetup;
  comments: readonly ReviewComment[];
}

const SETUP_WORDS: Record<GitLaneSetup['state'], string> = {
  approval: 'Setup script .tellaro/setup.sh waits for your approval',
  running: 'Running .tellaro/setup.sh…',
  succeeded: 'Setup script finished',
  failed: 'Setup script failed',
};

function setupView(setup: GitLaneSetup, run: () => void): TemplateResult {
  return html`<div class="ws-lane-setup" data-lane-setup=${setup.state}>
    <small>${SETUP_WORDS[setup.state]}</small>
    ${setup.error ? html`<small data-setup-error>${setup.error}</small>` : nothing}
    ${setup.output ? html`<pre class="ws-setup-output" data-setup-output>${setup.output}</pre>` : nothing}
    ${setup.state === 'approval' || setup.state === 'failed'
      ? html`<button type="button" data-git-action="setup" @click=${run}>${setup.state === 'failed' ? 'Run setup again…' : 'Run setup…'}</button>`
      : nothing}
  </div>`;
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
  options: { github: boolean; extras: LaneExtras; review: LaneReview | undefined; on: GitControlHandlers },
): TemplateResult {
  const { on, review, extras } = options;
  const act = (action: GitAction) => () => on.run(lane.id, action);
  return html`<div class="ws-lane" data-lane-id=${lane.id}>
    <div class="ws-lane-text"><strong>${lane.title}</strong><small>${lane.branchName}</small><small>${lane.workerId} lane</small></div>
    <div class="ws-lane-actions">
      <button type="button" data-git-action="refresh" @click=${act('refresh')}>Status</button>
      ${extras.dirty
        ? html`<button type="button" data-git-action="review" @click=${() => on.review(lane.id)}>Review changes</button>`
        : nothing}
      <button type="button" data-git-action="open" @click=${act('open')}>Open</button>
      <button type="button" data-git-action="commit" @click=${act('commit')}>Commit…</button>
      <button type="button" data-git-action="push" @click=${act('push')}>Push…</button>
      ${options.github ? html`<button type="button" data-git-action="pull-request" @click=${act('pull-request')}>PR…</button>` : nothing}
      <button type="button" data-git-action="merge" @click=${act('merge')}>Merge into ${extras.baseBranch}</button>
      <button type="button" data-git-action="remove" @click=${act('remove')}>Remove…</button>
    </div>
    ${extras.setup ? setupView(extras.setup, act('setup')) : nothing}
    ${review?.phase === 'loading' ? html`<p class="ws-review-note">Reading the changes…</p>` : nothing}
    ${review?.phase === 'error' ? html`<p class="ws-review-note" data-review-error>${review.error}</p>` : nothing}
    ${review?.phase === 'ready'
      ? diffView(review.diff, { close: on.closeReview, comment: on.comment, dropComment: on.dropComment, send: on.sendComments, comments: extras.comments })
      : nothing}
  </div>`;
}

export function gitControlView(options: {
  model: GitBlockModel;
  extras(lane: GitLane): LaneExtras;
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
              extras: options.extras(lane),
              review: options.review?.laneId === lane.id ? options.review : undefined,
              on,
            }),
          )
        : html`<p class="ws-git-note">No isolated lanes yet. Software campaigns create one automatically.</p>`
      : html`<p class="ws-git-note">Codex will perform repository setup after your approval. Tellaro will independently verify the result.</p>`}
    ${hasRepository ? html`<button type="button" data-action="git-create-lane" @click=${on.createLane}>＋ Create worktree lane</button>` : nothing}
  </section>`;
}
