import type { StudioOperations } from '../core/studio-operations';

/**
 * The studio's default keys (W, E, R, Ctrl+Z, Ctrl+X, Ctrl+F, Delete), only
 * while the studio is open and the keyboard is not in a text field or choice.
 * Kept apart so the office's configurable shortcuts can take its place.
 */
export function bindDefaultStudioKeys(target: Window, studio: StudioOperations, signal?: AbortSignal): void {
  target.addEventListener(
    'keydown',
    (event) => {
      if (!studio.isOpen() || event.altKey || event.metaKey) return;
      const focus = target.document.activeElement as HTMLElement | null;
      if (focus && (['INPUT', 'TEXTAREA', 'SELECT'].includes(focus.tagName) || focus.isContentEditable)) return;
      const key = event.key.toLowerCase();
      const act = event.ctrlKey
        ? { z: () => studio.undo(), x: () => studio.redo(), f: () => studio.focusSelection() }[key]
        : { w: () => studio.setMode('move'), e: () => studio.setMode('rotate'), r: () => studio.setMode('scale'), delete: () => studio.deleteSelection() }[key];
      if (!act) return;
      event.preventDefault();
      act();
    },
    { signal },
  );
}
