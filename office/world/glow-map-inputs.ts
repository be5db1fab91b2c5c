import type { Matrix } from '@babylonjs/core/Maths/math.vector';
import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';

const MATRIX = 16;
const PER_MESH = MATRIX + 1; // world matrix and visibility

/**
 * What a glow map was last drawn from: the camera's view-projection and, for
 * every mesh drawn into it, the mesh itself, its world matrix and its
 * visibility. The map is the same picture while none of these changes, so it
 * need not be drawn and blurred again. Meshes whose shape moves without
 * their world matrix (skeletons, morph targets) always count as changed.
 */
export class GlowMapInputs {
  private meshes: readonly AbstractMesh[] = [];
  private values = new Float64Array(0);

  /** Records the inputs of this frame; true when they differ from the last recorded ones. */
  update(viewProjection: Matrix, meshes: readonly AbstractMesh[]): boolean {
    const size = MATRIX + meshes.length * PER_MESH;
    let changed = size !== this.values.length || meshes.some((mesh, i) => mesh !== this.meshes[i]);
    if (changed) this.values = new Float64Array(size);
    changed = record(this.values, 0, viewProjection.m) || changed;
    meshes.forEach((mesh, i) => {
      const offset = MATRIX + i * PER_MESH;
      changed = record(this.values, offset, mesh.getWorldMatrix().m) || changed;
      changed = record(this.values, offset + MATRIX, [mesh.visibility]) || changed;
      changed = changed || Boolean(mesh.skeleton) || Boolean(mesh.morphTargetManager);
    });
    this.meshes = [...meshes];
    return changed;
  }

  /** Nothing is known any more: the next update counts as a change. */
  forget(): void {
    this.meshes = [];
    this.values = new Float64Array(0);
  }
}

/** Copies `source` into `target` at `offset`; true when any value differed. */
function record(target: Float64Array, offset: number, source: ArrayLike<number>): boolean {
  let differs = false;
  for (let i = 0; i < source.length; i++) {
    if (target[offset + i] !== source[i]) {
      target[offset + i] = source[i];
      differs = true;
    }
  }
  return differs;
}
