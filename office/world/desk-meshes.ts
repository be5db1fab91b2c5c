import type { Material } from '@babylonjs/core/Materials/material';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { CreateCylinder } from '@babylonjs/core/Meshes/Builders/cylinderBuilder';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';
import type { WorkstationRecord } from '../core/types';
import { createSceneMaterial } from './scene-material';

export interface DeskMaterials {
  desk: Material;
  screen: Material;
}

export interface DeskShapeOptions {
  /** Legs named "{id}-leg-{x offset}" instead of both "{id}-leg" (desks added at run time). */
  legNamesWithOffset: boolean;
  /** Whether a "design" workstation gets its wide monitor and drawing surface. */
  designVariant: boolean;
}

const LEG_OFFSETS = [-1.3, 1.3] as const;

/**
 * Desks that overlap (the design and IT desks do, where they were placed)
 * would draw their tops in one plane and flicker: each top sits a hair
 * higher or lower by its id, too little to see, enough for the depth test.
 */
export function topLift(id: string): number {
  let hash = 0;
  for (let i = 0; i < id.length; i++) hash = (hash * 31 + id.charCodeAt(i)) >>> 0;
  return (hash % 7) * 0.003;
}

/**
 * The meshes of one desk, relative to the workstation's floor position:
 * a round table for "meeting", otherwise a desk top on two legs with a
 * monitor. Mesh names start with the workstation id, which is how the
 * office studio finds a workstation's meshes. Desks are never rotated.
 */
export function buildDeskMeshes(
  scene: Scene,
  workstation: WorkstationRecord,
  materials: DeskMaterials,
  options: DeskShapeOptions,
): Mesh[] {
  const { id } = workstation;
  const p = workstation.position;
  const place = (mesh: Mesh, dx: number, dy: number, dz: number, material: Material) => {
    mesh.position.set(p.x + dx, p.y + dy, p.z + dz);
    mesh.material = material;
    return mesh;
  };

  if (workstation.type === 'meeting') {
    return [
      place(CreateCylinder(id, { diameter: 3.2, height: 0.15, tessellation: 24 }, scene), 0, 0.9, 0, materials.desk),
      place(CreateCylinder(`${id}-leg`, { diameter: 0.5, height: 0.9 }, scene), 0, 0.45, 0, materials.desk),
    ];
  }

  const meshes = [place(CreateBox(id, { width: 3.25, height: 0.16, depth: 1.35 }, scene), 0, 0.9 + topLift(id), 0, materials.desk)];
  for (const dx of LEG_OFFSETS) {
    const name = options.legNamesWithOffset ? `${id}-leg-${dx}` : `${id}-leg`;
    meshes.push(place(CreateBox(name, { width: 0.13, height: 0.9, depth: 1 }, scene), dx, 0.45, 0, materials.desk));
  }
  const monitor = place(
    CreateBox(`${id}-monitor`, { width: 1.25, height: 0.78, depth: 0.09 }, scene),
    0,
    1.48,
    0,
    materials.screen,
  );
  meshes.push(monitor);

  if (options.designVariant && workstation.type === 'design') {
    monitor.scaling.x = 1.22;
    const surface = place(
      CreateBox(`${id}-drawing-surface`, { width: 1.05, height: 0.05, depth: 0.72 }, scene),
      0.85,
      1.02,
      0,
      createSceneMaterial(scene, `${id}-accent`, '#B757C7'),
    );
    surface.rotation.z = -0.08;
    meshes.push(surface);
  }
  return meshes;
}
