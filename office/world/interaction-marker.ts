import { CreateCylinder } from '@babylonjs/core/Meshes/Builders/cylinderBuilder';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';
import type { WorkstationRecord } from '../core/types';
import { createSceneMaterial } from './scene-material';

/**
 * A flat gold disc on the floor where a worker stands to work at the
 * workstation. Part of the debug view, so it starts disabled.
 */
export function buildInteractionMarker(scene: Scene, workstation: WorkstationRecord): Mesh {
  const point = workstation.interactionPoint;
  const marker = CreateCylinder(`debug-${workstation.id}`, { diameter: 0.42, height: 0.04, tessellation: 20 }, scene);
  marker.position.set(point.x, point.y + 0.03, point.z);
  marker.material = createSceneMaterial(scene, `debug-mat-${workstation.id}`, '#D9B45B');
  marker.setEnabled(false);
  return marker;
}
