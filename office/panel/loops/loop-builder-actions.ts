import type { PanelContext } from '../panel-context';
import { runLoop } from './loop-actions';
import type { LoopBuilderHandlers } from './loop-builder-view';
import {
  FIRST_LOOP_TEMPLATE,
  LOOP_LAST_STEP,
  loopDefinitionFromForm,
  loopTemplatePresets,
  type LoopFormValues,
} from './loop-form';

let openings = 0;

function builderForm(ctx: PanelContext): HTMLFormElement | null {
  return ctx.panel.querySelector<HTMLFormElement>('[data-loop-form]');
}

type Control = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

function control(form: HTMLFormElement, name: string): Control | null {
  return form.querySelector<Control>(`[name="${name}"]`);
}

function stepControls(form: HTMLFormElement, step: number): Control[] {
  return [...form.querySelectorAll<Control>(`[data-loop-step="${step}"] :is(input, textarea, select)`)];
}

function focusStep(ctx: PanelContext, step: number): void {
  const form = builderForm(ctx);
  if (form) stepControls(form, step)[0]?.focus();
}

/** Opens the builder on a template from any worker's page; whatever else was open there closes. */
export function openLoopBuilder(ctx: PanelContext, templateId: string = FIRST_LOOP_TEMPLATE): void {
  Object.assign(ctx.state, {
    creator: null,
    categoryPickerOpen: false,
    loopBuilder: { step: 0, templateId, opening: ++openings },
    savedLoopId: null,
  });
  ctx.renderWorker();
  applyLoopTemplate(ctx, templateId);
  focusStep(ctx, 1);
}

/**
 * Writes a template's presets into the form and marks its card. The typed
 * Purpose, completion condition, runtime, instructions, roles and the other
 * tick boxes stay as they are.
 */
export function applyLoopTemplate(ctx: PanelContext, templateId: string): void {
  const builder = ctx.state.loopBuilder;
  const presets = loopTemplatePresets(templateId);
  const form = builderForm(ctx);
  if (!builder || !presets || !form) return;
  builder.templateId = templateId;
  const set = (name: string, value: string | boolean) => {
    const el = control(form, name);
    if (!el) return;
    if (typeof value === 'boolean') (el as HTMLInputElement).checked = value;
    else el.value = value;
  };
  set('templateId', templateId);
  set('name', presets.name);
  (control(form, 'goal') as HTMLTextAreaElement).placeholder = presets.goalHint;
  // A worker the selector does not offer leaves it empty; saving then falls back to Justin.
  set('workerId', presets.workerId);
  set('maxIterations', presets.maxIterations);
  set('automationMode', presets.automationMode);
  set('automationValue', presets.automationValue);
  set('worktreeEnabled', presets.worktreeEnabled);
  set('subagentsEnabled', presets.subagentsEnabled);
  set('connectors', presets.connectors);
  set('skills', presets.skills);
  set('memoryKey', presets.memoryKey);
  ctx.renderWorker();
}

/**
 * Next refuses while a required field of the step is invalid (a field of
 * blanks counts as empty and says so); Back never checks.
 */
export function moveLoopBuilder(ctx: PanelContext, delta: 1 | -1): void {
  const builder = ctx.state.loopBuilder;
  const form = builderForm(ctx);
  if (!builder || !form) return;
  if (delta > 0) {
    for (const el of stepControls(form, builder.step)) {
      if (el.required && el.value.trim() === '') el.value = '';
      if (!el.checkValidity()) {
        el.reportValidity();
        return;
      }
    }
  }
  builder.step = Math.max(0, Math.min(LOOP_LAST_STEP, builder.step + delta));
  ctx.renderWorker();
  focusStep(ctx, builder.step);
}

/** Closes the builder; what was typed goes with it. Nothing happens when none is open. */
export function closeLoopBuilder(ctx: PanelContext): void {
  if (!ctx.state.loopBuilder) return;
  ctx.state.loopBuilder = null;
  ctx.renderWorker();
  ctx.showInventoryView('inventory');
}

function readLoopForm(form: HTMLFormElement): LoopFormValues {
  const values: LoopFormValues = {};
  for (const el of form.querySelectorAll<Control>('input[name], textarea[name], select[name]')) {
    values[el.name] = el.type === 'checkbox' ? (el as HTMLInputElement).checked : el.value;
  }
  return values;
}

/** "Save Loop" and "Save & Run": the browser has checked the fields by the time this runs. */
export function saveLoop(ctx: PanelContext, event: SubmitEvent): void {
  event.preventDefault();
  const form = event.currentTarget as HTMLFormElement;
  const definition = loopDefinitionFromForm(readLoopForm(form));
  if (!definition) return;
  const intent = (event.submitter as HTMLButtonElement | null)?.value;
  const saved = ctx.loops.save(definition);
  ctx.state.loopBuilder = null;
  ctx.state.savedLoopId = saved.id;
  ctx.renderWorker();
  ctx.showInventoryView('inventory');
  ctx.notify('Loop saved', 'success');
  if (intent === 'run') runLoop(ctx, saved.id);
  // The new card is the last of the list, most often below the fold.
  // Justin's page lists loops in two views; the one on screen is the one to scroll to.
  const card = [...ctx.panel.querySelectorAll<HTMLElement>('[data-loop]')].find(
    (el) => el.dataset.loop === saved.id && !el.closest<HTMLElement>('[data-view-section]')?.hidden,
  );
  card?.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
}

export function loopBuilderHandlers(ctx: PanelContext): LoopBuilderHandlers {
  return {
    close: () => closeLoopBuilder(ctx),
    next: () => moveLoopBuilder(ctx, 1),
    back: () => moveLoopBuilder(ctx, -1),
    chooseTemplate: (templateId) => applyLoopTemplate(ctx, templateId),
    submit: (event) => saveLoop(ctx, event),
  };
}
