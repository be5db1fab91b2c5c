import type { Scene } from '@babylonjs/core/scene';
import type { WorkerStatus } from '../core/types';
import { badgeStatusColor } from '../panel/overlays/hover-badge';
import { OverlayProjector, placeElement, type OverlayPoint } from './overlay-projection';
import { arrangeTags, type TagToPlace } from './tag-layout';

/** How far above a figure's root its tag hangs: just over the head (the body spans 0 to 2). */
export const TAG_HEIGHT = 2.3;

/** Class of every figure tag in the world overlay. */
export const FIGURE_TAG_CLASS = 'figure-tag';

/** What a tag needs of a worker: its name and status, and where its figure stands. */
export interface TaggedWorker {
  record: { id: string; name: string; status: WorkerStatus | string };
  figure: { root: { position: { x: number; y: number; z: number } } };
}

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
 * take over while it is on). Tags follow the camera; they lie beneath the
 * panel and the top bar, so they never cover them. A still office costs the
 * page nothing: a tag's text, colour and place are written only when they change.
 */
export class FigureTags {
  private readonly tags = new Map<string, Tag>();
  private readonly projector: OverlayProjector;
  private readonly point: OverlayPoint = { x: 0, y: 0, inFront: true };
  private readonly overlay: HTMLElement;
  private readonly workers: () => readonly TaggedWorker[];
  private readonly scene: Scene;
  private readonly observer;
  private shown = true;

  constructor({ scene, overlay, workers }: FigureTagsOptions) {
    this.scene = scene;
    this.overlay = overlay;
    this.workers = workers;
    this.projector = new OverlayProjector(scene);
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

  place(): void {
    if (!this.shown || !this.projector.update()) return;
    const seen = new Set<string>();
    const shownTags: Tag[] = [];
    const toPlace: TagToPlace[] = [];
    for (const worker of this.workers()) {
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
      const p = worker.figure.root.position;
      const screen = this.projector.project(p.x, p.y + TAG_HEIGHT, p.z, this.point);
      const behind = !screen.inFront;
      if (tag.element.hidden !== behind) tag.element.hidden = behind;
      // Measured once per name (a still office reads no layout); a tag not laid out yet is measured again.
      if (!tag.size || tag.size.width === 0) tag.size = { width: tag.element.offsetWidth, height: tag.element.offsetHeight };
      shownTags.push(tag);
      toPlace.push({ anchorX: screen.x, anchorY: screen.y, width: tag.size.width, height: tag.size.height, hidden: behind });
    }
    // No tag covers another worker's tag or head: where figures stand behind each other, a tag steps aside.
    const placed = arrangeTags(toPlace);
    shownTags.forEach((tag, i) => {
      if (toPlace[i].hidden) return;
      const { x, y } = placed[i];
      placeElement(tag.element, `translate(${x.toFixed(1)}px, ${y.toFixed(1)}px) translate(-50%, -100%)`);
    });
    for (const [id, tag] of this.tags) {
      if (seen.has(id)) continue;
      tag.element.remove();
      this.tags.delete(id);
    }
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
