import type { Scene } from '@babylonjs/core/scene';
import type { WorkerStatus } from '../core/types';
import { badgeStatusColor } from '../panel/overlays/hover-badge';
import { NameCardPlacer, type MaybeCardedFigure } from './name-card-placement';
import { hangingAt, OverlayProjector, placeElement, type OverlayPoint } from './overlay-projection';
import { arrangeTags, boxAbove, headUnder, type Box, type TagToPlace } from './tag-layout';

/** How far above a figure's root its tag hangs: just over the head (the body spans 0 to 2). */
export const TAG_HEIGHT = 2.3;

/** Class of every figure tag in the world overlay. */
export const FIGURE_TAG_CLASS = 'figure-tag';

/** What a tag needs of a worker: its name and status, and where its figure stands (with its name card, if it has one). */
export interface TaggedWorker {
  record: { id: string; name: string; status: WorkerStatus | string };
  figure: MaybeCardedFigure;
}

/** Where a figure's head is on the page: the point its tag hangs from; none behind the camera. */
type Head = { x: number; y: number } | undefined;

interface Tag {
  element: HTMLElement;
  name: HTMLElement;
  dot: HTMLElement;
  shownName: string;
  shownStatus: string;
  /** The tag's size on the page, measured once per name. */
  size?: { width: number; height: number };
}

export interface FigureTagsOptions {
  scene: Scene;
  /** The world overlay the tags hang in, under the panel and the top bar. */
  overlay: HTMLElement;
  /** The workers to tag, read every frame, so workers added later get a tag at once. */
  workers: () => readonly TaggedWorker[];
}

/**
 * A compact tag over every worker figure: its name and a status dot, so who
 * is who and who is busy reads without the debug view (whose full name cards
 * take over while it is on, arranged here the same way). Tags follow the
 * camera; they lie beneath the panel and the top bar, so they never cover
 * them. A still office costs the page nothing: all is placed in the frames
 * drawn, and a tag's text, colour and place are written only when they change.
 */
export class FigureTags {
  private readonly tags = new Map<string, Tag>();
  private readonly projector: OverlayProjector;
  private readonly point: OverlayPoint = { x: 0, y: 0, inFront: true };
  private readonly overlay: HTMLElement;
  private readonly workers: () => readonly TaggedWorker[];
  private readonly scene: Scene;
  private readonly cards: NameCardPlacer;
  private readonly observer;
  private shown = true;
  private taken: readonly Box[] = [];

  constructor({ scene, overlay, workers }: FigureTagsOptions) {
    this.scene = scene;
    this.overlay = overlay;
    this.workers = workers;
    this.projector = new OverlayProjector(scene);
    this.cards = new NameCardPlacer(scene, this.projector);
    // After the camera has moved for this frame and the figures have walked.
    this.observer = scene.onBeforeCameraRenderObservable.add(() => this.place());
  }

  /** The debug view's name cards replace the tags while it is on. */
  setDebugMode(enabled: boolean): void {
    this.shown = !enabled;
    for (const tag of this.tags.values()) tag.element.hidden = !this.shown;
    if (this.shown) this.place();
  }

  /** The tag element of a worker, if it has one. */
  elementOf(workerId: string): HTMLElement | undefined {
    return this.tags.get(workerId)?.element;
  }

  /**
   * What the workers' labels take on the page as last placed: every head in
   * view and every tag or name card shown, for the desk labels to keep clear of.
   */
  occupied(): readonly Box[] {
    return this.taken;
  }

  place(): void {
    if (!this.projector.update()) return;
    const workers = this.workers();
    const heads: Head[] = workers.map(({ figure: { root } }) => {
      const screen = this.projector.project(root.position.x, root.position.y + TAG_HEIGHT, root.position.z, this.point);
      return screen.inFront ? { x: screen.x, y: screen.y } : undefined;
    });
    const headBoxes = heads.map((h) => h && headUnder(h.x, h.y));
    const labels = this.shown ? this.placeTags(workers, heads) : this.cards.arrange(workers.map(({ figure }, i) => ({ figure, head: headBoxes[i] })));
    this.taken = [...headBoxes.filter((box) => box !== undefined), ...labels];
  }

  /** Places every worker's tag; returns the boxes the tags shown take. */
  private placeTags(workers: readonly TaggedWorker[], heads: readonly Head[]): Box[] {
    const seen = new Set<string>();
    const shownTags: Tag[] = [];
    const toPlace: TagToPlace[] = [];
    workers.forEach((worker, i) => {
      const { id, name, status } = worker.record;
      seen.add(id);
      const tag = this.tags.get(id) ?? this.create(id);
      if (tag.shownName !== name) {
        tag.name.textContent = tag.shownName = name;
        tag.size = undefined;
      }
      if (tag.shownStatus !== status) {
        tag.shownStatus = status;
        tag.dot.style.background = badgeStatusColor(status);
        tag.element.dataset.status = status;
      }
      const head = heads[i];
      const behind = !head;
      if (tag.element.hidden !== behind) tag.element.hidden = behind;
      // Measured once per name (a still office reads no layout); a tag not laid out yet is measured again.
      if (!tag.size || tag.size.width === 0) tag.size = { width: tag.element.offsetWidth, height: tag.element.offsetHeight };
      shownTags.push(tag);
      toPlace.push({ anchorX: head?.x ?? 0, anchorY: head?.y ?? 0, width: tag.size.width, height: tag.size.height, hidden: behind });
    });
    // No tag covers another worker's tag or head: where figures stand behind each other, a tag steps aside.
    const placed = arrangeTags(toPlace);
    const boxes: Box[] = [];
    shownTags.forEach((tag, i) => {
      const { anchorX, anchorY, width, height, hidden } = toPlace[i];
      if (hidden) return;
      const shift = { dx: placed[i].x - anchorX, dy: placed[i].y - anchorY };
      placeElement(tag.element, `${hangingAt(anchorX, anchorY, shift)} translate(-50%, -100%)`);
      if (width || height) boxes.push(boxAbove(placed[i].x, placed[i].y, width, height));
    });
    for (const [id, tag] of this.tags) {
      if (seen.has(id)) continue;
      tag.element.remove();
      this.tags.delete(id);
    }
    return boxes;
  }

  dispose(): void {
    this.scene.onBeforeCameraRenderObservable.remove(this.observer);
    for (const tag of this.tags.values()) tag.element.remove();
    this.tags.clear();
  }

  private create(workerId: string): Tag {
    const doc = this.overlay.ownerDocument;
    const element = doc.createElement('div');
    element.className = FIGURE_TAG_CLASS;
    // Not data-worker-id: that names the panel's worker buttons, which a selector must find alone.
    element.dataset.tagFor = workerId;
    const dot = doc.createElement('span');
    dot.className = 'figure-tag-dot';
    const name = doc.createElement('span');
    name.className = 'figure-tag-name';
    element.append(dot, name);
    this.overlay.append(element);
    const tag: Tag = { element, name, dot, shownName: '', shownStatus: '' };
    this.tags.set(workerId, tag);
    return tag;
  }
}
