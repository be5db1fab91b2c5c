import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';

/**
 * Marks meshes that stay where they are built: their world matrices and
 * materials are computed once instead of checked every frame. Picking and the
 * selection glow work on them as before. Whatever moves one later (the office
 * studio) unfreezes it first.
 */
export function freezeStatic(meshes: readonly AbstractMesh[]): void {
  for (const mesh of meshes) {
    mesh.freezeWorldMatrix();
    mesh.material?.freeze();
  }
}
