import { keyCombination } from '../../core/commands/key-combination';
import { commandForKeys, runShortcut, type ShortcutBindings } from '../../core/commands/studio-shortcuts';
import type { StudioOperations } from '../../core/studio-operations';

/** A key typed into a field, a selector or editable text belongs to that element. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || element.isContentEditable === true;
}

/**
 * Runs the studio command bound to the pressed keys while the studio is open;
 * returns whether the key was taken (its default effect is then prevented).
 */
export function handleStudioShortcut(event: KeyboardEvent, bindings: ShortcutBindings, studio: StudioOperations): boolean {
  if (!studio.isOpen() || isTypingTarget(event.target)) return false;
  const command = commandForKeys(bindings, keyCombination(event));
  if (!command) return false;
  event.preventDefault();
  runShortcut(studio, command);
  return true;
}
