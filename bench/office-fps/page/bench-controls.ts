/** What every bench page answers, so the measuring script treats them alike. */
export interface BenchControls {
  firstFrameMs?: number;
  /**
   * Frames rendered per second, counted over at least `ms` milliseconds and at
   * least `minFrames` frames, so a slow moment cannot leave a window empty.
   */
  measure(ms: number, minFrames?: number): Promise<number>;
  /** Stops all drawing, so a page waiting its turn takes no machine time from the one measured. */
  pause(): void;
  resume(): void;
  /** The hardware scaling level the page draws at now (2 draws a quarter of the pixels). */
  level(): number;
}

export interface BenchWindow {
  officeBench: BenchControls;
}
