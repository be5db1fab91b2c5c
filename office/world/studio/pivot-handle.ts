import { Matrix, Quaternion, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
import { meshesOf } from './studio-selection-look';

export const PIVOT_HANDLE_NAME = 'studio-pivot';

const TOLERANCE = 1e-9;
const isUnturned = (q: Quaternion) => Math.abs(Math.abs(q.w) - 1) < TOLERANCE;
const isUnscaled = (s: Vector3) => [s.x, s.y, s.z].every((v) => Math.abs(v - 1) < TOLERANCE);

/** The world-space bounds of a node's shown meshes (itself included when it is one); undefined when it has none. */
export function hierarchyBounds(node: TransformNode): { min: Vector3; max: Vector3 } | undefined {
  node.computeWorldMatrix(true);
  const meshes = meshesOf(node).filter((m) => m.isVisible);
  if (meshes.length === 0) return undefined;
  const min = new Vector3(Infinity, Infinity, Infinity);
  const max = new Vector3(-Infinity, -Infinity, -Infinity);
  for (const mesh of meshes) {
    mesh.computeWorldMatrix(true);
    const box = mesh.getBoundingInfo().boundingBox;
    min.minimizeInPlace(box.minimumWorld);
    max.maximizeInPlace(box.maximumWorld);
  }
  return { min, max };
}

/** The middle of those bounds; a node without meshes has its origin there. */
export function hierarchyCentre(node: TransformNode): Vector3 {
  const bounds = hierarchyBounds(node);
  return bounds ? Vector3.Center(bounds.min, bounds.max) : node.getAbsolutePosition().clone();
}

/**
 * What the gizmos hold on to: a node at the centre of the selection's bounds,
 * turned like the selection, so the gizmos appear on the object and turn and
 * scale it about its middle. While a gizmo drags the handle, the selection
 * follows it rigidly; otherwise the handle follows the selection (a walking
 * worker, an undo, a reset). The selection itself never gets a pivot, so its
 * position, rotation and scaling mean the same in the history, in a saved
 * layout and at the next start.
 */
export class PivotHandle {
  readonly node: TransformNode;
  private target: TransformNode | undefined;
  /** The centre in the target's own coordinates, so it moves with the target. */
  private readonly centre = Vector3.Zero();
  private drag: { handle: Matrix; target: Matrix; handleAt: Vector3; targetAt: Vector3 } | undefined;

  constructor(scene: Scene) {
    this.node = new TransformNode(PIVOT_HANDLE_NAME, scene);
    this.node.rotationQuaternion = Quaternion.Identity();
    // The studio's handle lives as long as the office view.
    scene.onBeforeRenderObservable.add(() => this.follow());
  }

  /** Puts the handle on the centre of a node's bounds; null lets go. */
  attach(target: TransformNode | null): void {
    this.drag = undefined;
    this.target = target ?? undefined;
    if (!target) return;
    const world = target.computeWorldMatrix(true);
    Vector3.TransformCoordinatesToRef(hierarchyCentre(target), Matrix.Invert(world), this.centre);
    this.follow();
  }

  get attached(): TransformNode | undefined {
    return this.target;
  }

  /** Stands on the target's centre, turned like it, at unit scale. */
  follow(): void {
    const target = this.target;
    if (!target || this.drag || target.isDisposed()) return;
    const world = target.computeWorldMatrix(true);
    const turn = this.node.rotationQuaternion!;
    world.decompose(undefined, turn, undefined);
    Vector3.TransformCoordinatesToRef(this.centre, world, this.node.position);
    this.node.scaling.setAll(1);
    this.node.computeWorldMatrix(true);
  }

  dragStarted(): void {
    if (!this.target) return;
    this.follow();
    this.drag = {
      handle: this.node.computeWorldMatrix(true).clone(),
      target: this.target.computeWorldMatrix(true).clone(),
      handleAt: this.node.position.clone(),
      targetAt: this.target.position.clone(),
    };
  }

  /** The target takes the handle's change since the drag began. */
  dragged(): void {
    const { target, drag } = this;
    if (!target || !drag) return;
    const change = Matrix.Invert(drag.handle).multiply(this.node.computeWorldMatrix(true));
    const scaling = new Vector3();
    const turn = new Quaternion();
    change.decompose(scaling, turn, undefined);
    target.unfreezeWorldMatrix();
    if (isUnturned(turn) && isUnscaled(scaling)) {
      // A move: the same step added to where the target stood, so a snapped move lands on the snap grid exactly.
      const step = this.node.position.subtract(drag.handleAt);
      if (target.parent) Vector3.TransformNormalToRef(step, Matrix.Invert((target.parent as TransformNode).computeWorldMatrix(true)), step);
      drag.targetAt.addToRef(step, target.position);
    } else {
      let local = drag.target.multiply(change);
      if (target.parent) local = local.multiply(Matrix.Invert((target.parent as TransformNode).computeWorldMatrix(true)));
      const position = new Vector3();
      local.decompose(scaling, turn, position);
      target.position.copyFrom(position);
      target.rotationQuaternion = null;
      target.rotation.copyFrom(turn.toEulerAngles());
      target.scaling.copyFrom(scaling);
    }
    target.computeWorldMatrix(true);
  }

  dragEnded(): void {
    this.drag = undefined;
    this.follow();
  }
}
