import { render } from 'lit-html';
import {
  aliasOwner,
  loadCommandAliases,
  parseAliasField,
  saveCommandAliases,
  takenCommandAlias,
  type CommandAliases,
} from '../../core/commands/command-aliases';
import { isModifierOnly, keyCombination } from '../../core/commands/key-combination';
import {
  STUDIO_SHORTCUTS,
  defaultBindings,
  saveStudioShortcuts,
  type ShortcutBindings,
  type ShortcutId,
} from '../../core/commands/studio-shortcuts';
import type { LaneProfile } from '../../core/lanes/lane-types';
import type { Settings } from '../../core/settings';
import type { WorkerDefinition, WorkerRecord } from '../../core/types';
import { commandCenterView, type CommandCenterModel, type CommandCenterTab } from './command-center-view';
import type { OfficeCommandPlan } from './office-commands-request';
import type { ShortcutDialog } from './shortcut-keys';

const EMPLOYEE_PREFIX = 'employee:';

/** What the command center reads and changes of the worker registry. */
export interface CommandCenterWorkers {
  getAll(): { record: WorkerRecord }[];
  getById(workerId: string): { record: WorkerRecord } | undefined;
  getDefinition(workerId: string): WorkerDefinition | undefined;
  getAliases(workerId: string): string[];
  setAliases(workerId: string, aliases: string[]): void;
}

export interface CommandCenterOptions {
  /** Where the dialog is drawn (a host element over the page). */
  host: HTMLElement;
  settings: Settings;
  /** The bindings in use, which recording and reset change in place. */
  bindings: ShortcutBindings;
  workers: CommandCenterWorkers;
  lanes: { get(workerId: string): LaneProfile | undefined };
  /** Sends an office command plan without waiting for its answer. */
  send(plan: OfficeCommandPlan): void;
  clipboard(): { writeText(text: string): Promise<void> } | undefined;
  notify(message: string, tone: 'info' | 'success'): void;
}

/** #RRGGBB, as the companion stores colours. */
function hexColor(color: string): string {
  return /^#[0-9a-f]{6}$/i.test(color) ? color.toUpperCase() : color;
}

/**
 * The command center dialog: rebinding the studio's shortcuts, and the
 * "/office" and employee commands with their aliases. The window's key
 * listener hands it every key while it records a binding.
 */
export class CommandCenter implements ShortcutDialog {
  private readonly bindings: ShortcutBindings;
  private aliases: CommandAliases;
  private tab: CommandCenterTab = 'shortcuts';
  private recordingId: ShortcutId | null = null;
  private opened = false;

  constructor(private readonly options: CommandCenterOptions) {
    this.bindings = options.bindings;
    this.aliases = loadCommandAliases(options.settings);
  }

  get isOpen(): boolean {
    return this.opened;
  }

  get recording(): ShortcutId | null {
    return this.recordingId;
  }

  open(): void {
    this.opened = true;
    this.tab = 'shortcuts';
    this.recordingId = null;
    this.render();
  }

  close(): void {
    this.opened = false;
    this.recordingId = null;
    this.render();
  }

  /** Every key press while recording ends here: it rebinds the command or is refused. */
  captureShortcut(event: KeyboardEvent): void {
    const id = this.recordingId;
    if (!id) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (isModifierOnly(event)) return;
    if (event.key === 'Escape') {
      this.recordingId = null;
      this.render();
      return;
    }
    const combination = keyCombination(event);
    const holder = STUDIO_SHORTCUTS.find((s) => s.id !== id && this.bindings[s.id] === combination);
    if (holder) {
      this.options.notify(`${combination} is already assigned`, 'info');
      return;
    }
    this.bindings[id] = combination;
    saveStudioShortcuts(this.options.settings, this.bindings);
    this.recordingId = null;
    this.render();
    this.options.notify(`${combination} assigned`, 'success');
  }

  resetShortcuts(): void {
    Object.assign(this.bindings, defaultBindings());
    saveStudioShortcuts(this.options.settings, this.bindings);
    this.render();
    this.options.notify('Keyboard commands restored to defaults', 'success');
  }

  private aliasesOf(entryId: string): readonly string[] {
    if (entryId.startsWith(EMPLOYEE_PREFIX)) return this.options.workers.getAliases(entryId.slice(EMPLOYEE_PREFIX.length));
    return this.aliases[entryId] ?? [];
  }

  /** Saves an entry's Aliases field; returns the saved list, or undefined when refused. */
  saveCommandAlias(entryId: string, fieldText: string): string[] | undefined {
    const list = parseAliasField(fieldText);
    if (entryId.startsWith(EMPLOYEE_PREFIX)) return this.saveEmployeeAliases(entryId.slice(EMPLOYEE_PREFIX.length), list);
    const taken = takenCommandAlias(this.aliases, entryId, list);
    if (taken) {
      this.options.notify(`Alias /${taken} is already assigned`, 'info');
      return undefined;
    }
    this.aliases = { ...this.aliases, [entryId]: list };
    saveCommandAliases(this.options.settings, this.aliases);
    this.options.notify('Command aliases saved', 'success');
    return list;
  }

  private saveEmployeeAliases(workerId: string, list: string[]): string[] | undefined {
    const { workers } = this.options;
    const holders = workers.getAll().map(({ record }) => ({ id: record.id, name: record.name, aliases: workers.getAliases(record.id) }));
    const owner = aliasOwner(holders, workerId, list);
    if (owner) {
      this.options.notify(`An alias is already assigned to ${owner.name}`, 'info');
      return undefined;
    }
    const worker = workers.getById(workerId);
    const definition = workers.getDefinition(workerId);
    if (!worker || !definition) return undefined;
    workers.setAliases(workerId, list);
    const { record } = worker;
    this.options.send({
      source: 'command-center',
      commands: [
        {
          action: 'worker.update',
          parameters: {
            id: workerId,
            name: record.name,
            role: record.role,
            purpose: this.options.lanes.get(workerId)?.description || 'Office execution lane',
            color: hexColor(definition.color),
            aliases: list,
          },
        },
      ],
    });
    this.options.notify(`${record.name}'s aliases saved`, 'success');
    return list;
  }

  private async copy(command: string): Promise<void> {
    try {
      const clipboard = this.options.clipboard();
      if (!clipboard) throw new Error('no clipboard');
      await clipboard.writeText(command);
      this.options.notify('Command copied', 'success');
    } catch {
      this.options.notify('Unable to copy command', 'info');
    }
  }

  private render(): void {
    const model: CommandCenterModel | null = this.opened
      ? { tab: this.tab, recording: this.recordingId, bindings: this.bindings, aliasesOf: (id) => this.aliasesOf(id) }
      : null;
    render(
      commandCenterView(model, {
        close: () => this.close(),
        selectTab: (tab) => {
          this.tab = tab;
          this.recordingId = null;
          this.render();
        },
        record: (id) => {
          this.recordingId = id;
          this.render();
        },
        reset: () => this.resetShortcuts(),
        copy: (command) => void this.copy(command),
        saveAliases: (entryId, field) => {
          const saved = this.saveCommandAlias(entryId, field.value);
          if (saved) field.value = saved.join(', ');
        },
      }),
      this.options.host,
    );
  }
}
