import { html, nothing, type TemplateResult } from 'lit-html';
import './loops.css';
import { DEFAULT_MAX_ITERATIONS, FINISHED_EXECUTION, type LoopExecution } from '../../core/loops/loop-types';
import type { PanelLoops } from '../collaborators';
import { INVENTORY_CAPACITY, percentOf } from '../inventory/inventory-model';

/** What one loop card shows, read from the engine at render time. */
export interface LoopCardModel {
  id: string;
  name: string;
  /** The newest run's current worker, else the loop's owner. */
  workerId: string;
  /** In capitals: the newest run's status, else the loop's. */
  status: string;
  /** "Iteration i / max" and "Current: step", only once the loop has run. */
  iteration?: string;
  current?: string;
  /** The newest run's status, when there is one. */
  runStatus?: LoopExecution['status'];
  /** Stored as running, but nothing drives it since the office restarted. */
  interrupted: boolean;
  /** The approval or wait step a waiting run is held at. */
  waitingStep?: string;
  error?: string;
  lanes: { laneId: string; workerId: string; status: string }[];
  /** The loop the builder has just saved. */
  justSaved: boolean;
  /** The newest run's checks, oldest first: iteration, step, pass or fail, and why. */
  verdicts: { iteration: number; step: string; verdict: 'pass' | 'fail'; reasons: string[] }[];
}

export const INTERRUPTED_LABEL = 'Interrupted — cancel to run again';

/**
 * One card per saved loop, in saved order, each with its newest run (the last
 * in the engine's list). Only the newest runs are read: the store may hold a
 * thousand older ones, and Justin's page renders on every office event.
 */
export function loopCardModels(loops: PanelLoops, savedLoopId: string | null = null): LoopCardModel[] {
  return loops.getAll().map((loop) => {
    const run = loops.getExecution(loop.id);
    const stepName = (id: string | undefined) => loop.steps.find((s) => s.id === id)?.name;
    return {
      id: loop.id,
      name: loop.name,
      workerId: run?.currentWorkerId ?? loop.ownerWorkerId,
      status: (run?.status ?? loop.status).toUpperCase(),
      iteration: run ? `Iteration ${run.iteration} / ${loop.maxIterations || DEFAULT_MAX_ITERATIONS}` : undefined,
      current: run ? `Current: ${stepName(run.currentStepId) ?? 'Ready'}` : undefined,
      runStatus: run?.status,
      interrupted: loops.isInterrupted(loop.id),
      waitingStep: run?.status === 'waiting' ? (stepName(run.currentStepId) ?? 'Review') : undefined,
      error: run?.status === 'failed' ? run.error : undefined,
      lanes: (run?.activeLanes ?? []).map(({ laneId, workerId, status }) => ({ laneId, workerId, status })),
      justSaved: loop.id === savedLoopId,
      verdicts: (run?.verdicts ?? []).map((v) => ({ iteration: v.iteration, step: stepName(v.stepId) ?? v.stepId, verdict: v.verdict, reasons: v.reasons })),
    };
  });
}

/** What a loop card's controls do. */
export interface LoopCardHandlers {
  run(loopId: string): void;
  pause(loopId: string): void;
  resume(loopId: string): void;
  cancel(loopId: string): void;
  review(loopId: string, approved: boolean): void;
}

function primaryButton(card: LoopCardModel, on: LoopCardHandlers): TemplateResult {
  if (card.interrupted) {
    return html`<button type="button" data-action="loop-run" disabled title=${INTERRUPTED_LABEL}>Run</button>`;
  }
  if (card.runStatus === 'running') {
    return html`<button type="button" data-action="loop-pause" @click=${() => on.pause(card.id)}>Pause</button>`;
  }
  if (card.runStatus === 'paused') {
    return html`<button type="button" data-action="loop-resume" @click=${() => on.resume(card.id)}>Resume</button>`;
  }
  return html`<button type="button" data-action="loop-run" @click=${() => on.run(card.id)}>Run</button>`;
}

/** A loop card; `typeLabel` puts "Loop" in front where loops sit among skills and tools. */
export function loopCard(card: LoopCardModel, on: LoopCardHandlers, typeLabel = false): TemplateResult {
  const cancellable = card.runStatus !== undefined && !FINISHED_EXECUTION.includes(card.runStatus);
  const bringIntoView = (event: Event) => {
    if ((event.target as Element).closest('button')) return;
    (event.currentTarget as HTMLElement).scrollIntoView?.({ behavior: 'smooth', block: 'nearest' });
  };
  return html`<div class=${card.justSaved ? 'wp-item wp-loop-card wp-loop-saved' : 'wp-item wp-loop-card'}
    data-inventory-category="loop" data-loop=${card.id} data-loop-status=${card.status.toLowerCase()}
    data-loop-saved=${card.justSaved ? 'true' : 'false'} @click=${bringIntoView}>
    <span class="wp-glyph">↻</span>
    <div class="wp-item-text">
      ${typeLabel ? html`<span class="wp-type">Loop</span>` : nothing}
      ${card.justSaved ? html`<span class="wp-loop-saved-tag">Just saved</span>` : nothing}
      <strong data-item-name>${card.name}</strong>
      <small>${card.workerId} · Codex</small>
      <small class="wp-loop-status" data-loop-field="status">${card.status}</small>
      ${card.iteration ? html`<small data-loop-field="iteration">${card.iteration}</small>` : nothing}
      ${card.current ? html`<small data-loop-field="current">${card.current}</small>` : nothing}
      ${card.lanes.map(
        (l) => html`<small class="wp-loop-lane" data-lane=${l.laneId} data-lane-status=${l.status}>${l.laneId} · ${l.workerId} · ${l.status}</small>`,
      )}
      ${card.verdicts.length
        ? html`<ol class="wp-loop-verdicts" data-loop-field="verdicts">
            ${card.verdicts.map(
              (v) => html`<li data-verdict=${v.verdict} data-iteration=${v.iteration}>
                <small><strong>${v.verdict === 'pass' ? 'Passed' : 'Failed'}</strong> · ${v.step} · iteration ${v.iteration}</small>
                ${v.reasons.map((reason) => html`<small class="wp-loop-reason">${reason}</small>`)}
              </li>`,
            )}
          </ol>`
        : nothing}
      ${card.interrupted ? html`<small class="wp-loop-note" data-loop-field="interrupted">${INTERRUPTED_LABEL}</small>` : nothing}
      ${card.error ? html`<small class="wp-loop-note" data-loop-field="error">${card.error}</small>` : nothing}
    </div>
    ${card.waitingStep
      ? html`<div class="wp-loop-review" data-loop-field="waiting"><span>Waiting for approval: ${card.waitingStep}</span>
          <div class="wp-item-actions">
            <button type="button" class="wp-primary" data-action="loop-approve" @click=${() => on.review(card.id, true)}>Approve</button>
            <button type="button" data-action="loop-reject" @click=${() => on.review(card.id, false)}>Reject</button>
          </div></div>`
      : nothing}
    <div class="wp-item-actions">
      ${primaryButton(card, on)}
      <button type="button" data-action="loop-cancel" ?disabled=${!cancellable} @click=${() => on.cancel(card.id)}>Cancel</button>
    </div>
  </div>`;
}

/** The Loops view of Justin's page: every loop of the office, the add slot and the capacity. */
export function loopsView(cards: readonly LoopCardModel[], on: LoopCardHandlers, add: () => void): TemplateResult {
  const n = cards.length;
  return html`<section class="wp-section" data-view-section="loops">
    <div class="wp-section-head"><h3>Loops Inventory</h3><span>${n}/${INVENTORY_CAPACITY}</span></div>
    ${n
      ? html`<div class="wp-grid wp-loop-grid">${cards.map((card) => loopCard(card, on))}</div>`
      : html`<p class="wp-empty">No loops yet. Choose a template to create one.</p>`}
    <button type="button" class="wp-add-slot" data-action="inventory-add" aria-label="Add inventory item" @click=${add}>
      <span>+</span><span>Add</span></button>
    <div class="wp-capacity"><div class="wp-capacity-head"><span>Capacity</span><span>${n} / ${INVENTORY_CAPACITY} loops</span></div>
      <div class="wp-capacity-bar"><i style=${`width:${Math.min(100, percentOf(n))}%`}></i></div></div>
  </section>`;
}

/**
 * Justin's attention card for loops held at an approval step: the same
 * Approve and Reject as on the loop's card, in sight in every view.
 */
export function loopReviewCard(cards: readonly LoopCardModel[], on: LoopCardHandlers): TemplateResult | typeof nothing {
  const waiting = cards.filter((c) => c.waitingStep);
  if (!waiting.length) return nothing;
  return html`<section class="wp-attention" data-aside="attention" data-blocking="true" data-loop-reviews>
    <div class="wp-attention-head"><strong>Action required</strong>
      <p>${waiting.length === 1 ? 'A loop is waiting for your approval' : `${waiting.length} loops are waiting for your approval`}</p></div>
    ${waiting.map(
      (c) => html`<div class="wp-approval" data-loop-review=${c.id}>
        <p class="wp-approval-message">${c.name}: ${c.waitingStep}</p>
        <div class="wp-approval-actions">
          <button type="button" class="wp-primary" data-action="loop-approve" @click=${() => on.review(c.id, true)}>Approve</button>
          <button type="button" data-action="loop-reject" @click=${() => on.review(c.id, false)}>Reject</button>
        </div></div>`,
    )}
  </section>`;
}
