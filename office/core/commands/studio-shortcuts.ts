import { SettingsKeys, type Settings } from '../settings';
import type { StudioOperations } from '../studio-operations';

export type ShortcutId = 'move' | 'rotate' | 'scale' | 'focus' | 'undo' | 'redo' | 'delete';

export interface ShortcutCommand {
  id: ShortcutId;
  glyph: string;
  name: string;
  description: string;
  defaultKeys: string;
}

/** The studio's rebindable commands, in the order the command center lists them. */
export const STUDIO_SHORTCUTS: readonly ShortcutCommand[] = [
  { id: 'move', glyph: '✥', name: 'Move tool', description: 'Position the selected object', defaultKeys: 'W' },
  { id: 'rotate', glyph: '↻', name: 'Rotate tool', description: 'Change object orientation', defaultKeys: 'E' },
  { id: 'scale', glyph: '⤢', name: 'Scale tool', description: 'Resize the selected object', defaultKeys: 'R' },
  { id: 'focus', glyph: '⌖', name: 'Focus selection', description: 'Frame the selected object', defaultKeys: 'Ctrl+F' },
  { id: 'undo', glyph: '↶', name: 'Undo', description: 'Restore the previous layout state', defaultKeys: 'Ctrl+Z' },
  { id: 'redo', glyph: '↷', name: 'Redo', description: 'Reapply the reverted change', defaultKeys: 'Ctrl+X' },
  { id: 'delete', glyph: '⌫', name: 'Delete object', description: 'Remove an imported Studio asset', defaultKeys: 'Delete' },
];

export type ShortcutBindings = Record<ShortcutId, string>;

export function defaultBindings(): ShortcutBindings {
  return Object.fromEntries(STUDIO_SHORTCUTS.map((s) => [s.id, s.defaultKeys])) as ShortcutBindings;
}

/** The stored bindings over the defaults: stored entries win, anything unreadable keeps its default. */
export function loadStudioShortcuts(settings: Settings): ShortcutBindings {
  const bindings = defaultBindings();
  const stored = settings.readJson<unknown>(SettingsKeys.studioShortcuts, null);
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return bindings;
  for (const { id } of STUDIO_SHORTCUTS) {
    const value = (stored as Record<string, unknown>)[id];
    if (typeof value === 'string' && value) bindings[id] = value;
  }
  return bindings;
}

export function saveStudioShortcuts(settings: Settings, bindings: ShortcutBindings): void {
  settings.writeJson(SettingsKeys.studioShortcuts, bindings);
}

/** The command bound to a combination, if any. */
export function commandForKeys(bindings: ShortcutBindings, combination: string): ShortcutId | undefined {
  return STUDIO_SHORTCUTS.find((s) => bindings[s.id] === combination)?.id;
}

/** What a shortcut asks of the studio. */
export function runShortcut(studio: StudioOperations, id: ShortcutId): void {
  switch (id) {
    case 'move':
    case 'rotate':
    case 'scale':
      studio.setMode(id);
      return;
    case 'undo':
      studio.undo();
      return;
    case 'redo':
      studio.redo();
      return;
    case 'focus':
      studio.focusSelection();
      return;
    case 'delete':
      studio.deleteSelection();
      return;
  }
}
