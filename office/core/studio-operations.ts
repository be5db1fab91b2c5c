/** The studio's gizmo modes, which the keyboard shortcuts switch between. */
export type StudioMode = 'move' | 'rotate' | 'scale';

/**
 * What the keyboard shortcuts and the command center may ask of the office
 * studio. The studio implements it; while no studio exists the office passes
 * one that is never open, so shortcuts do nothing.
 */
export interface StudioOperations {
  isOpen(): boolean;
  setMode(mode: StudioMode): void;
  undo(): void;
  redo(): void;
  focusSelection(): void;
  deleteSelection(): void;
}

export const CLOSED_STUDIO: StudioOperations = {
  isOpen: () => false,
  setMode: () => undefined,
  undo: () => undefined,
  redo: () => undefined,
  focusSelection: () => undefined,
  deleteSelection: () => undefined,
};
