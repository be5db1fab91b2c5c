import type { PanelWorkerRegistry } from '../collaborators';

const TINTED_WORKERS = ['maya', 'alex', 'sam', 'lena', 'jordan'];
const BADGE_FALLBACK = { width: 190, height: 58 };
const EDGE = 10;
const POINTER_OFFSET = 18;

export function badgeStatusColor(status: string): string {
  if (status === 'working' || status === 'completed') return '#20bd91';
  if (status === 'walking') return '#6888ef';
  if (status === 'waiting') return '#e5a13d';
  return '#8f7b72';
}

/** Top-left corner of the badge near the pointer, kept inside the window. */
export function badgePosition(
  pointer: { x: number; y: number },
  win: { width: number; height: number },
  badge: { width: number; height: number },
): { x: number; y: number } {
  const x = Math.min(pointer.x + POINTER_OFFSET, win.width - badge.width - EDGE);
  const y = Math.min(pointer.y + POINTER_OFFSET, win.height - badge.height - EDGE);
  return { x: Math.max(EDGE, x), y: Math.max(EDGE, y) };
}

export interface HoverBadgeOptions {
  root: HTMLElement;
  workers: PanelWorkerRegistry;
  laneLabel: (role: string) => string | undefined;
  /** Whether diagnostics are on: the badge then stays away. */
  suppressed: () => boolean;
}

/** The tooltip that follows the pointer while it rests on a worker figure. */
export class HoverBadge {
  readonly element: HTMLElement;
  hoveredWorkerId: string | null = null;
  private readonly tile: HTMLElement;
  private readonly name: HTMLElement;
  private readonly subtitle: HTMLElement;
  private readonly dot: HTMLElement;
  private readonly workers: PanelWorkerRegistry;
  private readonly laneLabel: (role: string) => string | undefined;
  private readonly suppressed: () => boolean;

  constructor({ root, workers, laneLabel, suppressed }: HoverBadgeOptions) {
    this.workers = workers;
    this.laneLabel = laneLabel;
    this.suppressed = suppressed;
    const doc = root.ownerDocument;
    this.element = doc.createElement('div');
    this.element.className = 'worker-hover-badge';
    this.element.setAttribute('role', 'tooltip');
    this.element.hidden = true;
    this.element.innerHTML =
      '<span class="whb-tile"></span><span class="whb-text"><strong class="whb-name"></strong>' +
      '<span class="whb-sub"></span></span><span class="whb-dot"></span>';
    this.tile = this.element.querySelector('.whb-tile')!;
    this.name = this.element.querySelector('.whb-name')!;
    this.subtitle = this.element.querySelector('.whb-sub')!;
    this.dot = this.element.querySelector('.whb-dot')!;
    root.append(this.element);
  }

  /**
   * Follows pointer moves over the scene canvas until the signal aborts. A
   * pointer that leaves the canvas (onto the panel, the top bar, out of the
   * window) leaves every figure too, so the badge goes with it.
   */
  track(canvas: HTMLElement | null | undefined, signal?: AbortSignal): void {
    canvas?.addEventListener('pointermove', (e) => this.follow(e.clientX, e.clientY), { signal });
    canvas?.addEventListener('pointerleave', () => this.hide(), { signal });
  }

  follow(x: number, y: number): void {
    if (!this.hoveredWorkerId || this.suppressed()) return;
    const win = this.element.ownerDocument.defaultView!;
    const rect = this.element.getBoundingClientRect();
    const size = rect.width > 0 ? { width: rect.width, height: rect.height } : BADGE_FALLBACK;
    const pos = badgePosition({ x, y }, { width: win.innerWidth, height: win.innerHeight }, size);
    this.element.style.transform = `translate(${pos.x}px, ${pos.y}px)`;
  }

  onHoverChanged(workerId: string, hovered: boolean): void {
    if (this.suppressed()) return;
    if (hovered) this.show(workerId);
    else if (this.hoveredWorkerId === workerId) this.hide();
  }

  show(workerId: string): void {
    const worker = this.workers.getById(workerId)?.record;
    if (!worker) return;
    this.hoveredWorkerId = workerId;
    this.tile.textContent = worker.name.charAt(0).toUpperCase();
    this.tile.dataset.tint = TINTED_WORKERS.includes(workerId) ? workerId : 'other';
    this.name.textContent = worker.name;
    this.subtitle.textContent = `${this.laneLabel(worker.role) ?? ''} · @${worker.id}`;
    this.dot.style.background = badgeStatusColor(worker.status);
    this.element.hidden = false;
  }

  hide(): void {
    this.hoveredWorkerId = null;
    this.element.hidden = true;
  }

  dispose(): void {
    this.hide();
    this.element.remove();
  }
}
