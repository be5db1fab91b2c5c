import { loadStudioShortcuts, type ShortcutBindings, type ShortcutId } from '../../core/commands/studio-shortcuts';
import type { Settings } from '../../core/settings';
import type { StudioOperations } from '../../core/studio-operations';
import { handleStudioShortcut } from './studio-keys';

/** What the key listener needs of the command center dialog, which is loaded only when first opened. */
export interface ShortcutDialog {
  readonly isOpen: boolean;
  readonly recording: ShortcutId | null;
  captureShortcut(event: KeyboardEvent): void;
  close(): void;
}

export interface StudioShortcutKeysOptions {
  window: Window;
  settings: Settings;
  /** The studio the shortcuts drive; asked at each key press, since the studio comes and goes. */
  studio(): StudioOperations;
  /** Ends the key listener. */
  signal: AbortSignal;
}

/**
 * The studio's keyboard shortcuts. The bindings are read once and kept in
 * memory (the dialog changes this same object); one listener in the window's
 * capture phase hands every key to the dialog while it records a binding, and
 * otherwise offers the key to the studio.
 */
export class StudioShortcutKeys {
  readonly bindings: ShortcutBindings;
  dialog: ShortcutDialog | undefined;

  constructor(private readonly options: StudioShortcutKeysOptions) {
    this.bindings = loadStudioShortcuts(options.settings);
    options.window.addEventListener('keydown', (e) => this.keydown(e), { capture: true, signal: options.signal });
  }

  private keydown(event: KeyboardEvent): void {
    const dialog = this.dialog;
    if (dialog?.recording) {
      dialog.captureShortcut(event);
      return;
    }
    if (dialog?.isOpen && event.key === 'Escape') {
      dialog.close();
      return;
    }
    handleStudioShortcut(event, this.bindings, this.options.studio());
  }
}
