/** How long a capture waits for an animation frame before it draws the scene itself. */
export const FRAME_WAIT_MS = 250;

export interface FreshFrameOptions {
  /** Draws the scene once, outside the render loop (once it is ready to draw). */
  render(): void | Promise<void>;
  /** Where frames and visibility come from; the page's own window when not given. */
  view?: Pick<Window, 'requestAnimationFrame' | 'cancelAnimationFrame' | 'setTimeout' | 'clearTimeout'> & {
    document: Pick<Document, 'visibilityState'>;
  };
  waitMs?: number;
}

/**
 * Resolves once the canvas holds a freshly drawn scene: at the next animation
 * frame where the page is on screen, or by drawing it directly where it is not.
 * A hidden web view (a window closed to the tray, a background start) delivers
 * no animation frames at all, and some do not report themselves hidden, so a
 * frame that does not come in time is drawn directly too.
 */
export function freshFrame(options: FreshFrameOptions): () => Promise<void> {
  const { render } = options;
  const view = options.view ?? window;
  const waitMs = options.waitMs ?? FRAME_WAIT_MS;
  return () =>
    new Promise<void>((resolve, reject) => {
      const drawNow = () => {
        Promise.resolve()
          .then(render)
          .then(resolve, reject);
      };
      if (view.document.visibilityState === 'hidden') return drawNow();
      let settled = false;
      const frame = view.requestAnimationFrame(() => {
        if (settled) return;
        settled = true;
        view.clearTimeout(timer);
        resolve();
      });
      const timer = view.setTimeout(() => {
        if (settled) return;
        settled = true;
        view.cancelAnimationFrame(frame);
        drawNow();
      }, waitMs);
    });
}
