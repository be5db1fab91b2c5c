import { html, type TemplateResult } from 'lit-html';

/** The progress row of a stepped dialog: done steps ticked, the current one active, later ones numbered. */
export function stepProgress(labels: readonly string[], step: number): TemplateResult {
  return html`<ol class="hub-steps">
    ${labels.map((label, i) => {
      const state = i < step ? 'done' : i === step ? 'active' : '';
      return html`<li class=${state} data-step=${i}><span>${i < step ? '✓' : i + 1}</span>${label}</li>`;
    })}
  </ol>`;
}

export interface StepFooter {
  /** Prefix of the buttons' data-action names ("webhook" gives "webhook-back"). */
  prefix: string;
  step: number;
  count: number;
  back(): void;
  next(): void;
  /** The last step's button in place of "Next →". */
  finish: { label: string; action: string; enabled: boolean; run(): void };
}

/** "← Back", "Step n of m", and "Next →" or the last step's button. */
export function stepFooter(f: StepFooter): TemplateResult {
  return html`<footer>
    <button type="button" data-action="${f.prefix}-back" ?disabled=${f.step === 0} @click=${f.back}>← Back</button>
    <span>Step ${f.step + 1} of ${f.count}</span>
    ${f.step < f.count - 1
      ? html`<button type="button" class="primary" data-action="${f.prefix}-next" @click=${f.next}>Next →</button>`
      : html`<button type="button" class="primary" data-action=${f.finish.action} ?disabled=${!f.finish.enabled}
          @click=${f.finish.run}>${f.finish.label}</button>`}
  </footer>`;
}
