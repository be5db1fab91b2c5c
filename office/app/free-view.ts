import type { FreeView } from '../world/office-camera';

/** Below this share of the canvas the office is drawn across the whole of it (a panel that nearly fills the window). */
const SMALLEST_SHARE = 0.1;

/**
 * The part of the canvas the page leaves free, as fractions from the
 * canvas's bottom-left corner: below a bar across the top, left of a panel
 * along the right edge, above a bottom sheet; the whole canvas when nothing
 * covers it (the panel collapsed).
 */
export function freeViewOf(canvas: DOMRect, panel: DOMRect | undefined, topBar?: DOMRect): FreeView {
  const full: FreeView = { x: 0, y: 0, width: 1, height: 1 };
  if (canvas.width <= 0 || canvas.height <= 0) return full;
  let left = canvas.left;
  let right = canvas.right;
  let top = canvas.top;
  let bottom = canvas.bottom;
  if (topBar && topBar.left <= canvas.left + 1 && topBar.right >= canvas.right - 1 && topBar.bottom > top) top = Math.min(bottom, topBar.bottom);
  if (panel) {
    const overlapX = Math.min(canvas.right, panel.right) - Math.max(canvas.left, panel.left);
    const overlapY = Math.min(bottom, panel.bottom) - Math.max(top, panel.top);
    if (overlapX > 0 && overlapY > 0) {
      if (overlapY >= 0.9 * (bottom - top) && panel.right >= canvas.right - 1) right = Math.max(left, panel.left);
      else if (overlapX >= 0.9 * canvas.width && panel.bottom >= canvas.bottom - 1) bottom = Math.max(top, panel.top);
    }
  }
  const width = (right - left) / canvas.width;
  const height = (bottom - top) / canvas.height;
  if (width < SMALLEST_SHARE || height < SMALLEST_SHARE) return full;
  return { x: (left - canvas.left) / canvas.width, y: (canvas.bottom - bottom) / canvas.height, width, height };
}

/**
 * Frames the office again whenever the canvas or the panel changes size,
 * moves (a collapse slides it away) or the window resizes. Returns the stop.
 */
export function trackFreeView(options: {
  canvas: HTMLElement;
  panel: HTMLElement | null;
  topBar?: HTMLElement | null;
  apply(view: FreeView, canvasAspect: number): void;
}): () => void {
  const { canvas, panel, topBar, apply } = options;
  let last = '';
  const update = () => {
    const box = canvas.getBoundingClientRect();
    const view = freeViewOf(box, panel?.getBoundingClientRect(), topBar?.getBoundingClientRect());
    const key = JSON.stringify([view, box.width, box.height]);
    if (key === last) return;
    last = key;
    apply(view, box.height > 0 ? box.width / box.height : 1);
  };
  const win = canvas.ownerDocument.defaultView!;
  const resize = new ResizeObserver(update);
  resize.observe(canvas);
  if (panel) resize.observe(panel);
  if (topBar) resize.observe(topBar);
  const classes = new MutationObserver(update);
  if (panel) classes.observe(panel, { attributes: true, attributeFilter: ['class', 'style'] });
  panel?.addEventListener('transitionend', update);
  win.addEventListener('resize', update);
  update();
  return () => {
    resize.disconnect();
    classes.disconnect();
    panel?.removeEventListener('transitionend', update);
    win.removeEventListener('resize', update);
  };
}
