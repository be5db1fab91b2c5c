import { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import { CreateCapsule } from '@babylonjs/core/Meshes/Builders/capsuleBuilder';
import { CreatePlane } from '@babylonjs/core/Meshes/Builders/planeBuilder';
import { CreateSphere } from '@babylonjs/core/Meshes/Builders/sphereBuilder';
import { Mesh } from '@babylonjs/core/Meshes/mesh';
import { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
import type { FaceAppearance, Vec3, WorkerStatus } from '../core/types';
import { FaceOverlay } from './face-overlay';
import type { NameCard } from './name-card';
import { onMeshHover, onMeshPick } from './pick-actions';
import { pictureChanged } from './picture-changes';
import { SelectionGlow } from './selection-glow';
import { showsWorkPulse, statusCaption, statusColor } from './worker-status-style';

/** What the name card shows, kept while the card is not made yet. */
interface CardText {
  title: string;
  subtitle: string;
  status: { caption: string; color: string } | undefined;
  task: string | null | undefined;
}

/**
 * The name card's plane in world units, and how high over the root its centre
 * hangs at rest (over the head); the label layout may move it aside from there.
 */
export const NAME_CARD = { width: 2.7, height: 1.18, restHeight: 3.05 } as const;

export type FigureHoverHandler = (hovered: boolean) => void;

export interface WorkerFigureOptions {
  scene: Scene;
  displayName: string;
  /** The caption under the name on the card (the worker's lane). */
  subtitle: string;
  color: string | Color3;
  onPick: () => void;
  onHover?: FigureHoverHandler;
}

/**
 * A worker in the office: a coloured capsule with an optional face, a
 * floating name card (shown in the debug view), a pulse sphere while it
 * works and a cyan glow while selected. Everything hangs under one root node,
 * so moving, turning or scaling the root moves the whole figure. Picking the
 * body calls the pick handler; pointer over and out call the hover handler.
 */
export class WorkerFigure {
  readonly root: TransformNode;
  readonly body: Mesh;
  readonly bodyMaterial: StandardMaterial;
  readonly face: FaceOverlay;
  /** The name card's plane: it faces the camera, so it turns with the view, not with the figure. */
  readonly labelPlane: Mesh;
  /** Made on the first showing: the card's 2D GUI code loads with it, so the office starts without it. */
  private card: Promise<NameCard> | undefined;
  private readonly cardText: CardText;
  private debugShown = false;
  private disposed = false;
  private readonly scene: Scene;
  readonly workPulse: Mesh;
  readonly glow: SelectionGlow;

  constructor({ scene, displayName, subtitle, color: bodyColor, onPick, onHover }: WorkerFigureOptions) {
    this.scene = scene;
    this.root = new TransformNode(`worker-root-${displayName}`, scene);

    this.bodyMaterial = new StandardMaterial(`worker-material-${displayName}`, scene);
    this.bodyMaterial.diffuseColor = typeof bodyColor === 'string' ? Color3.FromHexString(bodyColor) : bodyColor;
    this.bodyMaterial.roughness = 0.72;

    this.body = CreateCapsule(`worker-visual-${displayName}`, { height: 2, radius: 0.48, tessellation: 16 }, scene);
    this.body.parent = this.root;
    this.body.position.set(0, 1, 0);
    this.body.material = this.bodyMaterial;
    onMeshPick(this.body, onPick);
    if (onHover) onMeshHover(this.body, onHover);

    this.face = new FaceOverlay(scene, this.root, displayName);

    this.labelPlane = CreatePlane(`worker-label-${displayName}`, { width: NAME_CARD.width, height: NAME_CARD.height }, scene);
    this.labelPlane.parent = this.root;
    this.labelPlane.position.set(0, NAME_CARD.restHeight, 0);
    this.labelPlane.billboardMode = Mesh.BILLBOARDMODE_ALL;
    this.labelPlane.isPickable = false;
    this.labelPlane.setEnabled(false);
    this.cardText = { title: displayName, subtitle, status: undefined, task: undefined };

    // A dozen segments look round at the pulse's few pixels; the default 32 cost
    // more triangles than the whole body, which software rendering pays for.
    this.workPulse = CreateSphere(`work-pulse-${displayName}`, { diameter: 0.22, segments: 12 }, scene);
    this.workPulse.parent = this.root;
    this.workPulse.position.set(0.7, 2.1, 0);
    this.workPulse.material = this.bodyMaterial;
    this.workPulse.isPickable = false;
    this.workPulse.setEnabled(false);

    this.glow = new SelectionGlow(`highlight-${displayName}`, scene);
  }

  setPosition(point: Vec3): void {
    this.root.position.set(point.x, point.y, point.z);
    pictureChanged(this.scene);
  }

  setSelected(selected: boolean): void {
    if (selected) this.glow.show([this.body]);
    else this.glow.clear();
  }

  setTask(text?: string | null): void {
    this.cardText.task = text;
    this.withCard((card) => card.setTask(text));
  }

  setDisplayName(text: string): void {
    this.cardText.title = text;
    this.withCard((card) => card.setTitle(text));
  }

  /**
   * The floating name card belongs to the debug view. Its plane shows only once
   * the card is drawn on it, so a first showing never flashes a blank plane; a
   * card that cannot be made leaves the plane hidden.
   */
  setDebugMode(enabled: boolean): void {
    this.debugShown = enabled;
    pictureChanged(this.scene);
    if (!enabled) return this.labelPlane.setEnabled(false);
    this.nameCard().then(
      () => {
        this.labelPlane.setEnabled(this.debugShown && !this.disposed);
        pictureChanged(this.scene);
      },
      () => undefined,
    );
  }

  /** The name card, made with the figure's present name, lane, status and task at its first need. */
  nameCard(): Promise<NameCard> {
    this.card ??= import('./name-card').then(({ NameCard }) => {
      if (this.disposed) throw new Error('The figure is gone');
      const text = this.cardText;
      const card = new NameCard(this.labelPlane, text.title, text.subtitle);
      if (text.status) card.setStatus(text.status.caption, text.status.color);
      card.setTask(text.task);
      return card;
    });
    this.card.catch(() => {
      this.card = undefined; // the next showing tries again
    });
    return this.card;
  }

  /** Keeps a card already made (or being made) in step; without one the text waits in `cardText`. */
  private withCard(change: (card: NameCard) => void): void {
    // The card's texture is drawn again in the next frame, so there has to be one.
    this.card?.then((card) => {
      change(card);
      pictureChanged(this.scene);
    }, () => undefined);
  }

  updateStatus(status: WorkerStatus | string): void {
    const line = { caption: statusCaption(status), color: statusColor(status) };
    this.cardText.status = line;
    this.withCard((card) => card.setStatus(line.caption, line.color));
    this.workPulse.setEnabled(showsWorkPulse(status));
    pictureChanged(this.scene);
  }

  /** Resolves once the face image has loaded (or failed to). */
  setFaceOverlay(url?: string | null): Promise<void> {
    return this.face.setImage(url);
  }

  setFaceOverlayTransform(appearance: FaceAppearance): void {
    this.face.applyAppearance(appearance);
    pictureChanged(this.scene);
  }

  dispose(): void {
    this.disposed = true;
    this.glow.dispose();
    this.withCard((card) => card.dispose());
    this.face.dispose();
    this.root.dispose(false, true);
  }
}
