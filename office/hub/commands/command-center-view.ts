import { html, nothing, type TemplateResult } from 'lit-html';
import { repeat } from 'lit-html/directives/repeat.js';
import { EMPLOYEE_COMMANDS, OFFICE_COMMANDS } from '../../core/commands/command-catalogs';
import { STUDIO_SHORTCUTS, type ShortcutBindings, type ShortcutId } from '../../core/commands/studio-shortcuts';

export type CommandCenterTab = 'shortcuts' | 'office' | 'employees';

export interface CommandCenterModel {
  tab: CommandCenterTab;
  recording: ShortcutId | null;
  bindings: ShortcutBindings;
  /** The saved aliases of an entry: "/office" catalog id, or "employee:" and a worker id. */
  aliasesOf(entryId: string): readonly string[];
}

export interface CommandCenterHandlers {
  close(): void;
  selectTab(tab: CommandCenterTab): void;
  record(id: ShortcutId): void;
  reset(): void;
  copy(command: string): void;
  /** The entry's Aliases field, to read and then show the saved list in. */
  saveAliases(entryId: string, field: HTMLInputElement): void;
}

const TABS: { id: CommandCenterTab; label: string }[] = [
  { id: 'shortcuts', label: '⌨ Shortcuts' },
  { id: 'office', label: '⌂ /office' },
  { id: 'employees', label: '♟ Employees' },
];

function shortcutsTab(m: CommandCenterModel, on: CommandCenterHandlers): TemplateResult {
  return html`<div class="command-list" data-command-tab="shortcuts">
      ${STUDIO_SHORTCUTS.map((s) => {
        const recording = m.recording === s.id;
        return html`<button type="button" class="command-row ${recording ? 'recording' : ''}" data-shortcut=${s.id}
          aria-pressed=${String(recording)} @click=${() => on.record(s.id)}>
          <span class="command-glyph">${s.glyph}</span>
          <span class="command-text"><strong>${s.name}</strong><small>${s.description}</small></span>
          <kbd data-binding=${s.id}>${recording ? 'Press keys…' : m.bindings[s.id]}</kbd>
        </button>`;
      })}
    </div>
    <footer class="command-footer"><small>Bindings apply in Office Studio and are saved on this device.</small>
      <button type="button" data-action="reset-shortcuts" @click=${on.reset}>Reset all defaults</button></footer>`;
}

interface AliasEntry {
  entryId: string;
  name: string;
  command: string;
  text: string;
}

function aliasEntries(entries: AliasEntry[], placeholder: string, m: CommandCenterModel, on: CommandCenterHandlers): TemplateResult {
  const save = (entryId: string) => (e: Event) => {
    const field = (e.currentTarget as HTMLElement).closest('[data-alias-entry]')?.querySelector<HTMLInputElement>('input[name="aliases"]');
    if (field) on.saveAliases(entryId, field);
  };
  // Keyed rows: a row kept for another tab's record would show that record's text in its field.
  return html`<div class="command-list">
      ${repeat(
        entries,
        (entry) => entry.entryId,
        (entry) => html`<div class="command-entry" data-alias-entry=${entry.entryId}>
          <span class="command-glyph">›_</span>
          <div class="command-text"><strong>${entry.name}</strong><code>${entry.command}</code><small>${entry.text}</small></div>
          <label>Aliases<input type="text" name="aliases" placeholder=${placeholder}
            .value=${m.aliasesOf(entry.entryId).join(', ')} /></label>
          <div class="command-actions">
            <button type="button" data-action="save-aliases" @click=${save(entry.entryId)}>Save</button>
            <button type="button" data-action="copy-command" @click=${() => on.copy(entry.command)}>Copy</button>
          </div>
        </div>`,
      )}
    </div>
    <footer class="command-footer"><small>Copy canonical commands into any Codex task. Aliases are saved as reusable shortcuts.</small></footer>`;
}

function tabContent(m: CommandCenterModel, on: CommandCenterHandlers): TemplateResult {
  if (m.tab === 'office') {
    const entries = OFFICE_COMMANDS.map((c) => ({ entryId: c.id, name: c.name, command: c.command, text: c.description }));
    return aliasEntries(entries, 'brief shortcut names', m, on);
  }
  if (m.tab === 'employees') {
    const entries = EMPLOYEE_COMMANDS.map((c) => ({ entryId: `employee:${c.workerId}`, name: c.name, command: c.command, text: c.note }));
    return aliasEntries(entries, 'analyst, scout', m, on);
  }
  return shortcutsTab(m, on);
}

/** The command center over the whole window; `null` draws nothing. */
export function commandCenterView(m: CommandCenterModel | null, on: CommandCenterHandlers): TemplateResult | typeof nothing {
  if (!m) return nothing;
  return html`<div class="command-center" data-command-center>
    <button type="button" class="command-backdrop" aria-label="Close keyboard commands" @click=${on.close}></button>
    <section class="hub-modal command-dialog" role="dialog" aria-modal="true" aria-label="Command Center">
      <header><small class="hub-eyebrow">Tellaro reference</small><h2>Command Center</h2>
        <p>Remap Studio controls or copy commands to use directly in Codex.</p>
        <button type="button" class="hub-close" aria-label="Close" data-action="close-commands" @click=${on.close}>×</button>
      </header>
      <nav class="command-tabs" role="tablist">
        ${TABS.map(
          (t) => html`<button type="button" role="tab" data-command-center-tab=${t.id} class=${m.tab === t.id ? 'active' : ''}
            aria-selected=${String(m.tab === t.id)} @click=${() => on.selectTab(t.id)}>${t.label}</button>`,
        )}
      </nav>
      ${tabContent(m, on)}
    </section>
  </div>`;
}
