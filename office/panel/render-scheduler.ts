/**
 * Coalesces render requests to at most one per animation frame: bursts of
 * progress events redraw the panel once, in the frame after they arrive.
 */
export class RenderScheduler {
  private pending: number | null = null;
  renders = 0;

  constructor(
    private readonly render: () => void,
    private readonly requestFrame: (cb: () => void) => number = (cb) => requestAnimationFrame(cb),
    private readonly cancelFrame: (handle: number) => void = (handle) => cancelAnimationFrame(handle),
  ) {}

  get isPending(): boolean {
    return this.pending !== null;
  }

  /** Asks for a render in the next frame; repeated asks within a frame share it. */
  request(): void {
    if (this.pending !== null) return;
    this.pending = this.requestFrame(() => {
      this.pending = null;
      this.run();
    });
  }

  /** Renders now, absorbing any render already asked for this frame. */
  now(): void {
    if (this.pending !== null) {
      this.cancelFrame(this.pending);
      this.pending = null;
    }
    this.run();
  }

  private run(): void {
    this.renders++;
    this.render();
  }
}
