import { html, nothing, type TemplateResult } from 'lit-html';
import {
  MILESTONE_MEMORY_COUNT,
  MILESTONE_MEMORY_PREVIEW_CHARS,
  type CampaignMode,
  type StateOperation,
  type StateCampaign,
  type CampaignStateReply,
} from '@tellaro/protocol/campaigns';
import { PLATFORM_WORDS } from '../../core/platform-words';
import {
  CAMPAIGN_TEMPLATES,
  campaignView,
  completionSummary,
  operationButtons,
  previewOf,
  words,
  workerIcon,
  type CampaignTemplateId,
  type CampaignView,
  type OperationButton,
} from './campaign-model';

/** What the user typed into the composer and has not sent yet; absent fields show their defaults. */
export interface ComposerDraft {
  title?: string;
  objective?: string;
  folder?: string;
  mode?: CampaignMode;
  allowExternalDelivery?: boolean;
}

export interface CampaignTabModel {
  state: CampaignStateReply;
  templateType: CampaignTemplateId;
  composerOpen: boolean;
  draft: ComposerDraft;
  /** The folder the composer starts from when nothing was typed. */
  defaultFolder: string;
}

export interface CampaignHandlers {
  banner(): void;
  openComposer(): void;
  selectTemplate(id: CampaignTemplateId): void;
  draft(change: ComposerDraft): void;
  browse(): void;
  create(): void;
  step(campaignId: string): void;
  act(op: StateOperation, button: OperationButton): void;
  openFolder(path: string): void;
  viewWork(operationId: string): void;
  migrate(): void;
  connectWebhook(): void;
}

export const DEFAULT_CAMPAIGN_TITLE = 'Tellaro launch campaign';

const BUTTON_LABELS: Record<OperationButton, string> = {
  draft: 'Draft',
  edit: 'Edit',
  approve: 'Approve',
  reject: 'Reject',
  regenerate: 'Regenerate',
  test: 'Test',
  send: 'Send message',
};

/** The hero card; a button whose meaning follows the screen (stop, or start a new campaign). */
function banner(v: CampaignView, on: CampaignHandlers): TemplateResult | typeof nothing {
  if (!v.active && v.composerOpen) return nothing;
  const a = v.active;
  const chip = a ? 'active' : v.latest?.status === 'completed' ? 'completed' : 'ready';
  const chipText = a ? '● Campaign active · Stop' : v.composerOpen ? 'Choose campaign' : '＋ Start next campaign';
  const key = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      on.banner();
    }
  };
  return html`<section class="hub-hero hub-campaign-banner" role="button" tabindex="0" data-campaign-banner
    aria-label=${a ? 'Stop active campaign' : 'Start a new campaign'}
    title=${a ? 'Click to stop this campaign' : 'Click to create a new campaign'} @click=${on.banner} @keydown=${key}>
    <small class="hub-eyebrow">Local campaign engine</small>
    <h2>${a?.title ?? 'Campaign Command'}</h2>
    <p>${a?.objective ?? 'Coordinate Maya, Sam, Justin, connected runtimes, approvals, milestones, and delivery.'}</p>
    <span class="hub-status-chip ${chip}" data-campaign-chip>${chipText}</span>
  </section>`;
}

function projectBinding(state: CampaignStateReply): TemplateResult {
  const p = state.activeProject;
  return p
    ? html`<section class="hub-card hub-binding" data-project-binding><span class="hub-glyph">⌘</span>
        <div><strong>Codex connected</strong><small>Project · ${p.projectRoot}</small><small>Outputs · ${p.outputRoot}</small></div>
        <span class="hub-tag live">LIVE</span></section>`
    : html`<section class="hub-card hub-binding" data-project-binding><span class="hub-glyph">⌘</span>
        <div><strong>No Codex project connected</strong>
          <small>Open this office from a Codex project or choose a project below.</small></div>
        <span class="hub-tag">OFFLINE</span></section>`;
}

function connectorCard(state: CampaignStateReply, on: CampaignHandlers): TemplateResult {
  const c = state.connector;
  const connected = Boolean(c?.connected);
  return html`<section class="hub-card hub-connector" data-connector-card data-connected=${String(connected)}>
    <span class="hub-glyph">✈</span>
    <div><strong>${connected ? `${c!.name} delivery connection` : 'Delivery connection'}</strong>
      <small>${connected ? 'Connected securely through the local companion' : 'Connect a webhook when this campaign needs external delivery'}</small></div>
    <div class="hub-actions">
      <button type="button" data-action="campaign-migrate" @click=${on.migrate}>${connected ? 'Reconnect' : 'Import'}</button>
      <button type="button" class="primary" data-action="webhook-open" @click=${on.connectWebhook}>${connected ? 'Manage' : 'Connect webhook'}</button>
    </div>
  </section>`;
}

function operationCard(op: StateOperation, connected: boolean, on: CampaignHandlers): TemplateResult {
  return html`<article class="hub-card hub-operation" data-operation=${op.id} data-status=${op.status}>
    <header><span class="hub-glyph">${workerIcon(op.workerId)}</span><strong>${op.title}</strong>
      <small>@${op.workerId} · ${words(op.type ?? '')}</small>
      <span class="hub-op-status" data-op-status>${words(op.status)}</span></header>
    ${op.result ? html`<p class="hub-op-result">${previewOf(op.result, op.resultLength, 360)}</p>` : nothing}
    ${op.error ? html`<p class="hub-op-error">${op.error}</p>` : nothing}
    <div class="hub-actions">
      ${operationButtons(op, connected).map(
        (b) => html`<button type="button" class=${b === 'approve' || b === 'send' ? 'primary' : ''} data-op-action=${b}
          @click=${() => on.act(op, b)}>${BUTTON_LABELS[b]}</button>`,
      )}
    </div>
  </article>`;
}

function activeCampaign(v: CampaignView, state: CampaignStateReply, on: CampaignHandlers): TemplateResult {
  const a = v.active!;
  const total = v.total;
  const percent = total ? Math.round((v.done / total) * 100) : 0;
  const connected = Boolean(state.connector?.connected);
  return html`${a.workspacePath
      ? html`<section class="hub-card hub-project-output" data-project-output><strong>Project output</strong>
          <small class="hub-path">${a.workspacePath}</small>
          <button type="button" data-action="open-campaign-folder" @click=${() => on.openFolder(a.workspacePath!)}>Open folder</button></section>`
      : nothing}
    <section class="hub-card hub-progress" data-campaign-progress>
      <strong data-progress-count>${v.done}/${total} complete</strong>
      <small>${a.mode} mode${a.allowExternalDelivery ? ' · live delivery enabled' : ' · delivery protected'}</small>
      <div class="hub-bar"><span style=${`width:${percent}%`}></span></div>
      <button type="button" class="primary" data-action="campaign-step" @click=${() => on.step(a.id)}>Run next stage</button>
    </section>
    <div class="hub-operations" data-operations>${v.operations.map((op) => operationCard(op, connected, on))}</div>`;
}

function composer(m: CampaignTabModel, hidden: boolean, on: CampaignHandlers): TemplateResult {
  const d = m.draft;
  const p = m.state.activeProject;
  const text = (key: 'title' | 'objective' | 'folder') => (e: Event) =>
    on.draft({ [key]: (e.target as HTMLInputElement).value });
  return html`<section class="hub-card hub-composer" data-campaign-composer ?hidden=${hidden}>
    <header><h3>Create Campaign</h3><span class="hub-tag">Justin orchestrates</span></header>
    <header><h4>Choose project type</h4><span class="hub-tag">Production templates</span></header>
    <div class="hub-templates">
      ${CAMPAIGN_TEMPLATES.map(
        (t) => html`<button type="button" class="hub-template ${t.id === m.templateType ? 'selected' : ''}"
          data-campaign-template=${t.id} aria-pressed=${String(t.id === m.templateType)} @click=${() => on.selectTemplate(t.id)}>
          <span class="hub-glyph">${t.glyph}</span><strong>${t.name}</strong><small>${t.line}</small></button>`,
      )}
    </div>
    <label>Campaign name<input type="text" name="campaign-title" maxlength="100"
      .value=${d.title ?? DEFAULT_CAMPAIGN_TITLE} @input=${text('title')} /></label>
    <label>Objective<textarea name="campaign-objective" maxlength="800" placeholder="What should this campaign accomplish?"
      .value=${d.objective ?? ''} @input=${text('objective')}></textarea></label>
    <label>Project folder<span class="hub-row"><input type="text" name="campaign-folder"
      placeholder=${PLATFORM_WORDS.exampleOtherProjectFolder} .value=${d.folder ?? m.defaultFolder} @input=${text('folder')} />
      <button type="button" data-action="campaign-browse" @click=${on.browse}>Browse…</button></span></label>
    <small class="hub-hint">${p
      ? `Connected to ${p.name} through Codex. Outputs save to ${p.outputRoot}.`
      : 'Choose a project folder. Codex works in that project and completed deliverables save inside its quorvane-output folder.'}</small>
    <label>Execution mode<select name="campaign-mode"
      @change=${(e: Event) => on.draft({ mode: (e.target as HTMLSelectElement).value as CampaignMode })}>
      <option value="approval" ?selected=${(d.mode ?? 'approval') === 'approval'}>Wait for approval</option>
      <option value="draft" ?selected=${d.mode === 'draft'}>Draft only</option>
      <option value="auto" ?selected=${d.mode === 'auto'}>Auto execute</option>
    </select></label>
    <label class="hub-check"><input type="checkbox" name="campaign-delivery" .checked=${Boolean(d.allowExternalDelivery)}
      @change=${(e: Event) => on.draft({ allowExternalDelivery: (e.target as HTMLInputElement).checked })} />
      Allow live Telegram delivery in Auto mode</label>
    <small class="hub-hint">Live delivery is off by default. Telegram tests remain dry-run until explicitly enabled.</small>
    <button type="button" class="primary" data-action="campaign-create" @click=${on.create}>Start Campaign</button>
  </section>`;
}

/** A saved file inside the project is named from the project folder; the whole path stays in its tooltip. */
function shownPath(file: string, project: string | undefined): string {
  if (!project) return file;
  const root = project.endsWith('/') ? project : `${project}/`;
  return file.startsWith(root) ? file.slice(root.length) : file;
}

function completionScreen(state: CampaignStateReply, latest: StateCampaign, on: CampaignHandlers): TemplateResult {
  const s = completionSummary(state, latest);
  // Anywhere on the screen outside its buttons opens the composer, like the banner.
  const outside = (e: Event) => {
    if (!(e.target as Element).closest('button')) on.openComposer();
  };
  const nudge = html`<button type="button" class="primary hub-nudge" data-action="campaign-nudge" @click=${on.openComposer}>
    <small>Continue building your office</small><strong>＋ Start New Campaign</strong></button>`;
  return html`<section class="hub-card hub-completion" data-campaign-complete @click=${outside}>
    <span class="hub-mark">✓</span><small class="hub-eyebrow">Campaign complete</small>
    <h3>${latest.title}</h3><p>${latest.objective}</p>
    <div class="hub-figures">
      <div><strong>${s.jobs}</strong><small>Jobs completed</small></div>
      <div><strong>${s.contributors}</strong><small>Agents contributed</small></div>
      <div><strong>${s.files}</strong><small>Files saved</small></div>
    </div>
    <div class="hub-chips">${s.workers.map((w) => html`<span class="hub-chip">${workerIcon(w)} @${w}</span>`)}</div>
    <div class="hub-deliverables">
      ${s.completed.map(
        (op) => html`<button type="button" data-view-work=${op.id} @click=${() => on.viewWork(op.id)}>
          <span class="hub-glyph">▤</span><span class="hub-deliverable-text"><strong>${op.title}</strong><small title=${op.artifactPath ?? ''}>${op.artifactPath ? shownPath(op.artifactPath, latest.workspacePath) : 'Saved in project results'}</small></span><span class="hub-view">View</span></button>`,
      )}
    </div>
    ${nudge}
    ${latest.workspacePath
      ? html`<button type="button" data-action="open-campaign-project" @click=${() => on.openFolder(latest.workspacePath!)}>
          Open project in ${PLATFORM_WORDS.fileManager}</button><small class="hub-path">${latest.workspacePath}</small>`
      : nothing}
  </section>`;
}

function milestoneMemory(state: CampaignStateReply): TemplateResult {
  const list = state.recentMilestones.slice(0, MILESTONE_MEMORY_COUNT);
  return html`<section class="hub-card hub-memory" data-milestone-memory>
    <header><h3>Milestone Memory</h3><span class="hub-tag">${state.milestoneCount} results</span></header>
    ${list.length
      ? list.map(
          (m) => html`<div class="hub-memory-item"><span>✓</span><strong>${m.title}</strong>
            <small>${m.type ?? 'result'} · ${m.source ?? 'quorvane'}</small><p>${previewOf(m.content ?? '', m.contentLength, MILESTONE_MEMORY_PREVIEW_CHARS)}</p></div>`,
        )
      : html`<p>No milestones yet.</p>`}
  </section>`;
}

/** The Campaigns tab: banner, project, then the active campaign, the composer or the completion screen. */
export function campaignTab(m: CampaignTabModel, on: CampaignHandlers): TemplateResult {
  const v = campaignView(m.state, m.composerOpen);
  const finished = v.screen === 'finished';
  const main =
    v.screen === 'active'
      ? html`${activeCampaign(v, m.state, on)}${connectorCard(m.state, on)}`
      : finished
        ? html`${completionScreen(m.state, v.latest!, on)}${connectorCard(m.state, on)}${composer(m, true, on)}`
        : html`${composer(m, false, on)}${connectorCard(m.state, on)}`;
  return html`<div class="hub-campaigns" data-campaign-screen=${v.screen}>
    ${banner(v, on)}${projectBinding(m.state)}${main}${milestoneMemory(m.state)}
  </div>`;
}
