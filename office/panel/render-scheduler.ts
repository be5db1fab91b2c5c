export interface RenderSchedulerOptions {
  render: () => void;
  requestFrame?: (cb: () => void) => number;
  cancelFrame?: (handle: number) => void;
}

/**
 * Coalesces render requests to at most one per animation frame: bursts of
 * progress events redraw the panel once, in the frame after they arrive.
 */
export class RenderScheduler {
  private pending: number | null = null;
  renders = 0;
  private readonly render: () => void;
  private readonly requestFrame: (cb: () => void) => number;
  private readonly cancelFrame: (handle: number) => void;

  constructor(options: RenderSchedulerOptions) {
    this.render = options.render;
    this.requestFrame = options.requestFrame ?? ((cb) => requestAnimationFrame(cb));
    this.cancelFrame = options.cancelFrame ?? ((handle) => cancelAnimationFrame(handle));
  }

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
    this.cancel();
    this.run();
  }

  /** Drops a render asked for and not yet run. */
  cancel(): void {
    if (this.pending === null) return;
    this.cancelFrame(this.pending);
    this.pending = null;
  }

  private run(): void {
    this.renders++;
    this.render();
  }
}
