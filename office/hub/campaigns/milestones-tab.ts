import { html, nothing, type TemplateResult } from 'lit-html';
import { MILESTONE_PREVIEW_CHARS, type MilestonesReply } from '@tellaro/protocol/campaigns';
import { milestoneDate, milestoneTimeline, previewOf, words, workerIcon } from './campaign-model';

export interface MilestoneHandlers {
  viewWork(operationId: string): void;
  openFolder(path: string): void;
}

/** Every preserved result across campaigns, newest first. */
export function milestonesTab(answer: MilestonesReply, on: MilestoneHandlers): TemplateResult {
  const t = milestoneTimeline(answer.milestones);
  const hero = html`<section class="hub-hero"><small class="hub-eyebrow">Office achievements</small><h2>Milestones</h2>
    <p>Completed work preserved across every campaign.</p><span class="hub-badge" data-milestone-count>⚑ ${t.milestones.length}</span></section>
    <div class="hub-figures">
      <div><strong>${t.milestones.length}</strong><small>Achievements</small></div>
      <div><strong>${t.campaigns}</strong><small>Campaigns</small></div>
      <div><strong>${t.contributors}</strong><small>Contributors</small></div>
    </div>
    <header class="hub-section-head"><h3>Achievement Timeline</h3><span class="hub-tag">Newest first</span></header>`;
  if (!t.milestones.length) {
    return html`${hero}<section class="hub-empty" data-milestones-empty><span>⚑</span><strong>No milestones yet</strong>
      <p>Completed campaign work will build this office-wide timeline.</p></section>`;
  }
  return html`${hero}<ol class="hub-timeline">
    ${t.milestones.map((m) => {
      return html`<li class="hub-card hub-milestone" data-milestone=${m.id}>
        <span class="hub-mark">✓</span>
        <small class="hub-eyebrow">${m.campaignTitle ?? 'Imported milestone'} · ${milestoneDate(m)}</small>
        <strong>${m.title}</strong>
        ${m.workerId ? html`<span class="hub-chip" data-worker-chip>${workerIcon(m.workerId)} @${m.workerId}</span>` : nothing}
        <small>${words(m.type ?? 'result')}</small>
        <p>${m.content ? previewOf(m.content, m.contentLength, MILESTONE_PREVIEW_CHARS) : 'No preview available.'}</p>
        ${m.artifactPath ? html`<small class="hub-path">${m.artifactPath}</small>` : nothing}
        <div class="hub-actions">
          ${m.operationId ? html`<button type="button" data-view-work=${m.operationId} @click=${() => on.viewWork(m.operationId!)}>View work</button>` : nothing}
          ${m.workspacePath ? html`<button type="button" data-action="milestone-open" @click=${() => on.openFolder(m.workspacePath!)}>Open project</button>` : nothing}
        </div>
      </li>`;
    })}
  </ol>`;
}
