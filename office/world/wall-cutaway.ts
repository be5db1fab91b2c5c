import type { Camera } from '@babylonjs/core/Cameras/camera';
import type { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';
import type { Scene } from '@babylonjs/core/scene';

/** One wall of a room, with what hangs on it, and which way is out. */
export interface CutawayWall {
  /** The wall and the meshes mounted on it, shown and hidden together. */
  meshes: readonly AbstractMesh[];
  /** A point in the wall's middle plane. */
  point: Vector3;
  /** Unit normal of that plane pointing out of the room. */
  outward: Vector3;
}

/** Meshes that stay in view whatever the camera: what the user has selected must be seen to be edited. */
const heldInView = new WeakSet<AbstractMesh>();

/** Keeps these meshes' walls shown while `held`, even where the camera would cut them away. */
export function holdInView(meshes: readonly AbstractMesh[], held: boolean): void {
  for (const mesh of meshes) {
    if (held) heldInView.add(mesh);
    else heldInView.delete(mesh);
  }
}

/** Whether an eye at `eye` looks at the wall from outside the room. */
export function seesFromOutside(wall: CutawayWall, eye: Vector3): boolean {
  const { point, outward } = wall;
  return (eye.x - point.x) * outward.x + (eye.y - point.y) * outward.y + (eye.z - point.z) * outward.z > 0;
}

/**
 * Cuts away every wall the camera looks at from outside, so a wall between
 * the camera and the room never hides the room: before each camera draws,
 * the walls it sees from outside are hidden and the others shown. Meshes
 * keep their names, places and materials; only their visibility follows the
 * camera. A wall with a mesh held in view stays shown. Returns a function
 * that ends the cut-away and shows the walls.
 */
export function installWallCutaway(scene: Scene, walls: readonly CutawayWall[]): () => void {
  const apply = (camera: Camera) => {
    const eye = camera.globalPosition;
    for (const wall of walls) {
      const visible = wall.meshes.some((mesh) => heldInView.has(mesh)) || !seesFromOutside(wall, eye);
      for (const mesh of wall.meshes) if (mesh.isVisible !== visible) mesh.isVisible = visible;
    }
  };
  const observer = scene.onBeforeCameraRenderObservable.add(apply);
  return () => {
    scene.onBeforeCameraRenderObservable.remove(observer);
    for (const wall of walls) for (const mesh of wall.meshes) mesh.isVisible = true;
  };
}
