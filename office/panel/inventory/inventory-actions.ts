import {
  captureStep,
  chooseTemplate,
  creatorItem,
  kindLabel,
  LAST_STEP,
  runCreatorTest,
  startCreator,
  type CreatorFields,
} from './inventory-creator';
import { actionForItem, applyInventoryFilter, loadCustomItems, saveCustomItems, type InventoryFilter } from './inventory-model';
import type { PanelContext } from '../panel-context';
import { openLoopBuilder } from '../loops/loop-builder-actions';
import type { CreatorHandlers, InventoryHandlers, PickerHandlers } from './inventory-views';

/** "Use" or "Run": opens the composer for the lane action that fits the item. */
export function useItem(ctx: PanelContext, itemName: string): void {
  const selected = ctx.selected();
  if (!selected) return;
  const action = actionForItem(selected.profile, itemName);
  if (!action) return;
  ctx.state.activeActionId = action.id;
  ctx.renderWorker();
  ctx.panel.querySelector<HTMLElement>('[data-aside="composer"]')?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' });
}

export function editItem(ctx: PanelContext, itemName: string): void {
  ctx.notify(`Open ${itemName} setup from Add to create a customized version`, 'info');
}

export function configureItem(ctx: PanelContext, itemName: string): void {
  ctx.notify(`Connector settings for ${itemName} are managed through Codex`, 'info');
}

export function setInventoryFilter(ctx: PanelContext, filter: InventoryFilter): void {
  ctx.state.inventoryFilter = filter;
  applyInventoryFilter(ctx.panel, filter);
}

export function openCategoryPicker(ctx: PanelContext): void {
  ctx.state.categoryPickerOpen = true;
  ctx.renderWorker();
  // The overlay covers the whole panel; its dialog sits at the panel's top.
  ctx.panel.scrollTop = 0;
}

export function closeCategoryPicker(ctx: PanelContext): void {
  ctx.state.categoryPickerOpen = false;
  ctx.renderWorker();
}

function focusFirstField(ctx: PanelContext): void {
  ctx.panel.querySelector<HTMLElement>('[data-creator-form] input, [data-creator-form] textarea')?.focus();
}

export function startInventoryCreator(ctx: PanelContext, category: 'skill' | 'tool'): void {
  const workerId = ctx.state.selectedWorkerId;
  if (!workerId) return;
  ctx.state.categoryPickerOpen = false;
  ctx.state.creator = startCreator(category, workerId);
  ctx.renderWorker();
  focusFirstField(ctx);
}

export function closeInventoryCreator(ctx: PanelContext): void {
  ctx.state.creator = null;
  ctx.renderWorker();
}

export function chooseCreatorTemplate(ctx: PanelContext, templateId: string): void {
  if (!ctx.state.creator) return;
  chooseTemplate(ctx.state.creator, templateId);
  ctx.renderWorker();
}

/**
 * Lets a required field say it is empty. Blanks count as empty here but not
 * to the browser's own check, so they are cleared first and the field reports
 * exactly as an empty one does.
 */
function reportEmpty(field: HTMLInputElement | HTMLTextAreaElement | null | undefined): void {
  if (!field) return;
  if (field.value.trim() === '') field.value = '';
  field.reportValidity();
}

/** Copies the current step's fields in; false (with the reason shown) when the step may not be left. */
export function captureInventoryCreator(ctx: PanelContext): boolean {
  const creator = ctx.state.creator;
  if (!creator) return false;
  const form = ctx.panel.querySelector<HTMLFormElement>('[data-creator-form]');
  const values: Partial<Record<keyof CreatorFields, string>> = {};
  for (const field of form?.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input, textarea') ?? []) {
    values[field.name as keyof CreatorFields] = field.value;
  }
  const outcome = captureStep(creator, values);
  if (outcome.ok) return true;
  if (outcome.toast) ctx.notify(outcome.toast, 'info');
  if (outcome.invalidField) reportEmpty(form?.querySelector<HTMLInputElement>(`[name="${outcome.invalidField}"]`));
  return false;
}

export function moveInventoryCreator(ctx: PanelContext, delta: 1 | -1): void {
  const creator = ctx.state.creator;
  if (!creator) return;
  if (delta > 0 && !captureInventoryCreator(ctx)) return;
  creator.step = Math.max(0, Math.min(LAST_STEP, creator.step + delta));
  ctx.renderWorker();
  focusFirstField(ctx);
}

export function testInventoryCreator(ctx: PanelContext): void {
  const creator = ctx.state.creator;
  if (!creator || !captureInventoryCreator(ctx)) return;
  if (runCreatorTest(creator)) ctx.notify('Configuration test passed', 'success');
  else ctx.notify('Complete the required fields before testing', 'info');
  ctx.renderWorker();
}

export function saveInventoryItem(ctx: PanelContext, now: number = Date.now()): void {
  const creator = ctx.state.creator;
  if (!creator || !captureInventoryCreator(ctx)) return;
  const { workerId } = creator;
  if (creator.fields.testStatus !== 'passed') {
    ctx.notify('Run and pass the test before saving', 'info');
    return;
  }
  saveCustomItems(ctx.settings, workerId, [...loadCustomItems(ctx.settings, workerId), creatorItem(creator, now)]);
  ctx.state.creator = null;
  ctx.renderWorker();
  ctx.showInventoryView('inventory');
  ctx.notify(`${kindLabel(creator.category)} saved`, 'success');
}

export function inventoryHandlers(ctx: PanelContext): InventoryHandlers {
  return {
    add: () => openCategoryPicker(ctx),
    filter: (filter) => setInventoryFilter(ctx, filter),
    use: (itemName) => useItem(ctx, itemName),
    edit: (itemName) => editItem(ctx, itemName),
    configure: (itemName) => configureItem(ctx, itemName),
  };
}

export function pickerHandlers(ctx: PanelContext): PickerHandlers {
  return {
    choose: (category) => (category === 'loop' ? openLoopBuilder(ctx) : startInventoryCreator(ctx, category)),
    close: () => closeCategoryPicker(ctx),
  };
}

export function creatorHandlers(ctx: PanelContext): CreatorHandlers {
  return {
    close: () => closeInventoryCreator(ctx),
    template: (templateId) => chooseCreatorTemplate(ctx, templateId),
    next: () => moveInventoryCreator(ctx, 1),
    back: () => moveInventoryCreator(ctx, -1),
    test: () => testInventoryCreator(ctx),
    save: () => saveInventoryItem(ctx),
  };
}
