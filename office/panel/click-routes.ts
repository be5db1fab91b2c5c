import { answerApproval, reviewAttention } from './approvals/approval-actions';
import { action, type ClickRoute } from './click-dispatch';
import { closeComposer, openPreset, pickWorkspace } from './composer/composer-actions';
import { addToInbox, removeFromInbox, type InboxAddKind } from './inbox/inbox-actions';
import {
  chooseCreatorTemplate,
  closeCategoryPicker,
  closeInventoryCreator,
  configureItem,
  editItem,
  moveInventoryCreator,
  openCategoryPicker,
  saveInventoryItem,
  setInventoryFilter,
  startInventoryCreator,
  testInventoryCreator,
  useItem,
} from './inventory/inventory-actions';
import type { InventoryFilter } from './inventory/inventory-model';
import type { PanelContext } from './panel-context';
import type { TemplateDialog } from './composer/template-dialog';
import type { PanelViewId } from './views';

/** What the routes reach on the panel controller itself. */
export interface RouteTargets {
  forwardTaskResult(taskId: string): void;
  openResultModal(taskId: string): void;
  setDebugEnabled(enabled: boolean): void;
  templates: TemplateDialog;
}

const data = (el: HTMLElement, key: string) => el.dataset[key] ?? '';

/** The panel's controls, in the order a click is matched against them. */
export function panelClickRoutes(ctx: PanelContext, panel: RouteTargets): ClickRoute[] {
  return [
    { selector: action('inbox-add'), handle: (el) => void addToInbox(ctx, data(el, 'kind') as InboxAddKind) },
    { selector: action('inbox-remove'), handle: (el) => removeFromInbox(ctx, data(el, 'item')) },
    { selector: action('forward-task'), handle: (el) => panel.forwardTaskResult(data(el, 'task')) },
    { selector: '[data-worker-id]', handle: (el) => ctx.bus.emit('WORKER_SELECTED', data(el, 'workerId')) },
    {
      selector: '[data-view]',
      handle: (el) => {
        ctx.state.creator = null;
        ctx.state.categoryPickerOpen = false;
        ctx.renderWorker();
        ctx.showInventoryView(data(el, 'view') as PanelViewId);
      },
    },
    { selector: action('debug-toggle'), handle: () => panel.setDebugEnabled(!ctx.state.diagnosticsEnabled) },
    { selector: action('inventory-add'), handle: () => openCategoryPicker(ctx) },
    {
      selector: action('picker-choose'),
      handle: (el) => {
        const category = data(el, 'category');
        if (category === 'skill' || category === 'tool') startInventoryCreator(ctx, category);
        else closeCategoryPicker(ctx);
      },
    },
    {
      selector: action('picker-close'),
      handle: (el, event) => {
        // The overlay closes only for clicks outside the dialog it holds.
        const insideDialog = (event.target as Element).closest('[data-picker]');
        if (el.classList.contains('wp-overlay') && insideDialog) return;
        closeCategoryPicker(ctx);
      },
    },
    { selector: action('creator-close'), handle: () => closeInventoryCreator(ctx) },
    { selector: action('creator-template'), handle: (el) => chooseCreatorTemplate(ctx, data(el, 'template')) },
    { selector: action('creator-next'), handle: () => moveInventoryCreator(ctx, 1) },
    { selector: action('creator-back'), handle: () => moveInventoryCreator(ctx, -1) },
    { selector: action('creator-test'), handle: () => testInventoryCreator(ctx) },
    { selector: action('creator-save'), handle: () => saveInventoryItem(ctx) },
    { selector: action('composer-close'), handle: () => closeComposer(ctx) },
    { selector: action('attention-review'), handle: () => reviewAttention(ctx) },
    { selector: action('approval-approve'), handle: () => void answerApproval(ctx, true) },
    { selector: action('approval-reject'), handle: () => void answerApproval(ctx, false) },
    { selector: action('preset'), handle: (el) => openPreset(ctx, el, panel.templates) },
    { selector: action('task-card'), handle: (el) => panel.openResultModal(data(el, 'task')) },
    { selector: action('item-use'), handle: (el) => useItem(ctx, el) },
    { selector: action('item-edit'), handle: (el) => editItem(ctx, el) },
    { selector: action('item-configure'), handle: (el) => configureItem(ctx, el) },
    {
      selector: '[data-inventory-filter]',
      handle: (el) => setInventoryFilter(ctx, data(el, 'inventoryFilter') as InventoryFilter),
    },
    { selector: action('browse'), handle: (el) => void pickWorkspace(ctx, el as HTMLButtonElement) },
  ];
}
