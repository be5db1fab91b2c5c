import type { SerialisedCommand, StudioCommand } from './studio-commands';

export const STUDIO_HISTORY_LIMIT = 40;

/**
 * The studio's undo and redo: commands recorded after they took effect, at most
 * `limit` undo steps. A new record empties the redo list. Lives as long as the
 * view; closing the studio keeps it.
 */
export class CommandHistory {
  private readonly undoList: StudioCommand[] = [];
  private readonly redoList: StudioCommand[] = [];
  private readonly limit: number;

  constructor(options: { limit?: number } = {}) {
    this.limit = options.limit ?? STUDIO_HISTORY_LIMIT;
  }

  get canUndo(): boolean {
    return this.undoList.length > 0;
  }

  get canRedo(): boolean {
    return this.redoList.length > 0;
  }

  /** Records an edit that has already been made. */
  record(command: StudioCommand): void {
    this.undoList.push(command);
    while (this.undoList.length > this.limit) this.undoList.shift()?.discard?.(true);
    for (const dropped of this.redoList.splice(0)) dropped.discard?.(false);
  }

  /** Takes back the latest edit; undefined when there is none. */
  undo(): StudioCommand | undefined {
    const command = this.undoList.pop();
    if (!command) return undefined;
    command.revert();
    this.redoList.push(command);
    return command;
  }

  /** Makes the latest undone edit again; undefined when there is none. */
  redo(): StudioCommand | undefined {
    const command = this.redoList.pop();
    if (!command) return undefined;
    command.apply();
    this.undoList.push(command);
    return command;
  }

  /** The recorded edits, oldest first, and the undone ones, next to redo first. */
  describe(): { undo: SerialisedCommand[]; redo: SerialisedCommand[] } {
    return {
      undo: this.undoList.map((c) => c.serialise()),
      redo: [...this.redoList].reverse().map((c) => c.serialise()),
    };
  }
}
