import type { Scene } from '@babylonjs/core/scene';
import type { WorkstationRecord } from '../core/types';
import { OverlayProjector, placeElement, type OverlayPoint } from './overlay-projection';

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
  projector: OverlayProjector,
  workstations: readonly WorkstationRecord[],
  labels: readonly PlacedLabel[],
): void {
  if (!projector.update()) return;
  const screen: OverlayPoint = { x: 0, y: 0, inFront: true };
  const count = Math.min(workstations.length, labels.length);
  for (let i = 0; i < count; i++) {
    const p = workstations[i].position;
    projector.project(p.x, p.y + LABEL_HEIGHT, p.z, screen);
    placeElement(labels[i], `translate(${screen.x.toFixed(1)}px, ${screen.y.toFixed(1)}px)`);
  }
}

/** Runs the projection before every frame; the lists are read live, so additions join at once. */
export function registerLabelProjection(
  scene: Scene,
  workstations: () => readonly WorkstationRecord[],
  labels: readonly PlacedLabel[],
): void {
  const projector = new OverlayProjector(scene);
  scene.onBeforeRenderObservable.add(() => projectWorkstationLabels(projector, workstations(), labels));
}
