import type { BriefPreset } from '../../core/lanes/lane-types';
import { PLATFORM_WORDS } from '../../core/platform-words';
import { SettingsKeys, type Settings } from '../../core/settings';
import { readComposer, type ComposerHandlers } from './action-composer';
import { errorMessage, pickWorkspaceFolder } from '../shared/companion-requests';
import type { PanelContext } from '../panel-context';
import type { TemplateDialog } from './template-dialog';
import { defaultWorkspace } from './default-workspace';

export const PICKER_SLOW_MS = 2500;

/**
 * The target project a brief starts from, as a real value the user sees and
 * can change: the last one used for this worker, else the office's last one,
 * else the companion's default workspace.
 */
export function lastWorkspace(settings: Settings, workerId?: string): string {
  const own = workerId ? settings.readText(SettingsKeys.workerWorkspace(workerId)) : null;
  return own || settings.readText(SettingsKeys.workspace) || defaultWorkspace();
}

function rememberWorkspace(settings: Settings, workerId: string | undefined, path: string): void {
  settings.writeText(SettingsKeys.workspace, path);
  if (workerId) settings.writeText(SettingsKeys.workerWorkspace(workerId), path);
}

/** The composer's submit: creates the task through onTask, or says why not. */
export function handleActionSubmit(ctx: PanelContext, event: SubmitEvent): void {
  event.preventDefault();
  const form = event.currentTarget as HTMLFormElement;
  const selected = ctx.selected();
  const actionId = ctx.state.activeActionId;
  if (!selected || !actionId) return;
  const action = selected.profile.actions.find((a) => a.id === actionId);
  if (!action) return;
  const workerId = selected.controller.record.id;
  const outcome = readComposer(form, action, selected.profile, ctx.inbox.inboxFor(workerId), selected.controller.record);
  if (outcome.kind === 'nothing') return;
  if (outcome.kind === 'refused') {
    ctx.notify(outcome.message, 'info');
    return;
  }
  // Refused before any task exists; the Overview, where Codex is signed in, comes up with the sentence.
  const refusal = ctx.briefRefusal?.();
  if (refusal) {
    ctx.notify(refusal, 'info');
    ctx.showOfficeOverview();
    return;
  }
  const t = outcome.task;
  if (t.workspacePath) rememberWorkspace(ctx.settings, workerId, t.workspacePath);
  ctx.onTask(t.title, t.description, t.taskType, t.workspacePath, workerId, t.contextItems, t.requiredCapability);
  ctx.state.activeActionId = null;
  ctx.renderWorker();
  ctx.showInventoryView('activity');
}

/** "Browse…": asks the companion for a folder; one picker at a time. */
export async function pickWorkspace(ctx: PanelContext, button: HTMLButtonElement): Promise<void> {
  button.disabled = true;
  button.textContent = 'Opening…';
  const slow = setTimeout(
    () => ctx.notify(`Folder picker opened—check ${PLATFORM_WORDS.taskbar} if it is not visible`, 'info'),
    PICKER_SLOW_MS,
  );
  try {
    const path = await pickWorkspaceFolder();
    if (path) {
      // The field present now: a render may have replaced the one that asked.
      const field = ctx.panel.querySelector<HTMLInputElement>('[data-composer-form] [name="workspace"]');
      if (field) field.value = path;
      rememberWorkspace(ctx.settings, ctx.selected()?.controller.record.id, path);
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
export function openPreset(templates: TemplateDialog, preset: BriefPreset): void {
  templates.open(preset.brief, preset.name.trim() || 'Task template');
}

export function closeComposer(ctx: PanelContext): void {
  ctx.state.activeActionId = null;
  ctx.renderWorker();
}

export function composerHandlers(ctx: PanelContext, templates: TemplateDialog): ComposerHandlers {
  return {
    close: () => closeComposer(ctx),
    preset: (preset) => openPreset(templates, preset),
    browse: (button) => void pickWorkspace(ctx, button),
    submit: (event) => handleActionSubmit(ctx, event),
  };
}
