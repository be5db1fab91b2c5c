import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';
import { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
import { belongsToWorkstation } from '../../core/studio/studio-target';

export const STATION_GROUP_PREFIX = 'studio-root-';

/** Where a desk was built: a reset puts its group back there. */
const builtAt = new WeakMap<TransformNode, Vector3>();

/**
 * The node that carries one desk's meshes in the studio, made on first need.
 * It stands at the centre of the desk's meshes at floor height, so the gizmo
 * appears on the desk; the meshes join it keeping where they are. The
 * interaction point marker stays out: moving a desk leaves it where it is.
 */
export function ensureStationGroup(scene: Scene, workstationId: string): TransformNode | undefined {
  const name = STATION_GROUP_PREFIX + workstationId;
  const existing = scene.getTransformNodeByName(name);
  if (existing) return existing;
  const meshes = scene.meshes.filter((m) => !m.parent && belongsToWorkstation(m.name, workstationId));
  if (meshes.length === 0) return undefined;
  const group = new TransformNode(name, scene);
  group.position.copyFrom(footprintCentre(meshes));
  group.computeWorldMatrix(true);
  builtAt.set(group, group.position.clone());
  for (const mesh of meshes) {
    mesh.unfreezeWorldMatrix();
    mesh.setParent(group);
  }
  return group;
}

/** The floor point under the middle of the meshes' bounds. */
function footprintCentre(meshes: readonly AbstractMesh[]): Vector3 {
  let min = new Vector3(Infinity, Infinity, Infinity);
  let max = new Vector3(-Infinity, -Infinity, -Infinity);
  for (const mesh of meshes) {
    const box = mesh.getBoundingInfo().boundingBox;
    min = Vector3.Minimize(min, box.minimumWorld);
    max = Vector3.Maximize(max, box.maximumWorld);
  }
  return new Vector3((min.x + max.x) / 2, 0, (min.z + max.z) / 2);
}

export function stationBuiltPosition(group: TransformNode): Vector3 {
  return builtAt.get(group)?.clone() ?? Vector3.Zero();
}
