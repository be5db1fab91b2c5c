import { readComposer } from './action-composer';
import { errorMessage, pickWorkspaceFolder } from '../shared/companion-requests';
import { SettingsKeys, readText, writeText } from '../../core/settings';
import type { PanelContext } from '../panel-context';
import type { TemplateDialog } from './template-dialog';

export const PICKER_SLOW_MS = 2500;

export function lastWorkspace(): string {
  return readText(SettingsKeys.workspace) ?? '';
}

/** The composer's submit: creates the task through onTask, or says why not. */
export function handleActionSubmit(ctx: PanelContext, event: SubmitEvent): void {
  const form = event.target as HTMLFormElement | null;
  if (!form?.matches?.('[data-composer-form]')) return;
  event.preventDefault();
  const selected = ctx.selected();
  const actionId = ctx.state.activeActionId;
  if (!selected || !actionId) return;
  const action = selected.profile.actions.find((a) => a.id === actionId);
  if (!action) return;
  const workerId = selected.controller.record.id;
  const outcome = readComposer(form, action, selected.profile, ctx.inbox.inboxFor(workerId));
  if (outcome.kind === 'nothing') return;
  if (outcome.kind === 'refused') {
    ctx.notify(outcome.message, 'info');
    return;
  }
  const t = outcome.task;
  if (t.workspacePath) writeText(SettingsKeys.workspace, t.workspacePath);
  ctx.onTask(t.title, t.description, t.taskType, t.workspacePath, workerId, t.contextItems);
  ctx.state.activeActionId = null;
  ctx.renderWorker();
  ctx.showInventoryView('activity');
}

/** "Browse…": asks the companion for a folder; one picker at a time. */
export async function pickWorkspace(ctx: PanelContext, button: HTMLButtonElement): Promise<void> {
  button.disabled = true;
  button.textContent = 'Opening…';
  const slow = setTimeout(
    () => ctx.notify('Folder picker opened—check the Windows taskbar if it is not visible', 'info'),
    PICKER_SLOW_MS,
  );
  try {
    const path = await pickWorkspaceFolder();
    if (path) {
      // The field present now: a render may have replaced the one that asked.
      const field = ctx.panel.querySelector<HTMLInputElement>('[data-composer-form] [name="workspace"]');
      if (field) field.value = path;
      writeText(SettingsKeys.workspace, path);
    }
  } catch (error) {
    ctx.notify(errorMessage(error, 'Folder picker failed'), 'info');
  } finally {
    clearTimeout(slow);
    const current = ctx.panel.querySelector<HTMLButtonElement>('[data-action="browse"]') ?? button;
    for (const b of new Set([button, current])) {
      b.disabled = false;
      b.textContent = 'Browse…';
    }
  }
}

/** A quick template button: its preset brief goes through the template dialog. */
export function openPreset(ctx: PanelContext, control: HTMLElement, templates: TemplateDialog): void {
  const selected = ctx.selected();
  const action = selected?.profile.actions.find((a) => a.id === ctx.state.activeActionId);
  const preset = action?.presets?.[Number(control.dataset.preset)];
  if (!preset) return;
  templates.open(preset.brief, control.textContent?.trim() || 'Task template');
}

export function closeComposer(ctx: PanelContext): void {
  ctx.state.activeActionId = null;
  ctx.renderWorker();
}
