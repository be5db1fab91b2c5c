/**
 * A small live 3D picture running beside the office (the panel's overview
 * preview): the world builds it, the panel holds it.
 */
export interface LivePreview {
  /** Refreshes what the preview shows without rebuilding it. */
  update(): void;
  /** Matches the engine to its canvas after a layout change. */
  resize(): void;
  dispose(): void;
}
