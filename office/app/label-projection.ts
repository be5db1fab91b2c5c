import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { Scene } from '@babylonjs/core/scene';
import type { WorkstationRecord } from '../core/types';

/** Height above the desk's floor point where its label hangs. */
export const LABEL_HEIGHT = 1.8;

export interface PlacedLabel {
  style: { transform: string };
}

/**
 * Places workstation label i over workstation i, in pixels from the overlay's
 * top-left corner. Reads the record's position, not the desk meshes, and
 * places hidden labels too so they are right the moment they show.
 */
export function projectWorkstationLabels(
  scene: Scene,
  workstations: readonly WorkstationRecord[],
  labels: readonly PlacedLabel[],
): void {
  const camera = scene.activeCamera;
  if (!camera) return;
  const engine = scene.getEngine();
  const viewport = camera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
  const viewProjection = scene.getTransformMatrix();
  const world = Matrix.IdentityReadOnly;
  const point = new Vector3();
  const screen = new Vector3();
  const count = Math.min(workstations.length, labels.length);
  for (let i = 0; i < count; i++) {
    const p = workstations[i].position;
    point.set(p.x, p.y + LABEL_HEIGHT, p.z);
    Vector3.ProjectToRef(point, world, viewProjection, viewport, screen);
    labels[i].style.transform = `translate(${screen.x.toFixed(1)}px, ${screen.y.toFixed(1)}px)`;
  }
}

/** Runs the projection before every rendered frame; the lists are read live, so additions join at once. */
export function registerLabelProjection(
  scene: Scene,
  workstations: () => readonly WorkstationRecord[],
  labels: readonly PlacedLabel[],
): void {
  scene.onBeforeRenderObservable.add(() => projectWorkstationLabels(scene, workstations(), labels));
}
