import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';
import { SelectionGlow } from './selection-glow';

interface SceneHighlight {
  glow?: SelectionGlow;
  meshesByWorkstation: Map<string, Mesh[]>;
}

const highlights = new WeakMap<Scene, SceneHighlight>();

function stateOf(scene: Scene): SceneHighlight {
  let state = highlights.get(scene);
  if (!state) {
    state = { meshesByWorkstation: new Map() };
    highlights.set(scene, state);
  }
  return state;
}

/**
 * Records a mesh as part of a workstation's desk, so selecting the
 * workstation makes it glow. The scene's glow layer ("workstation-selection")
 * is created with the first registered mesh.
 */
export function registerWorkstationMesh(scene: Scene, workstationId: string, mesh: Mesh): void {
  const state = stateOf(scene);
  state.glow ??= new SelectionGlow('workstation-selection', scene);
  const list = state.meshesByWorkstation.get(workstationId) ?? [];
  list.push(mesh);
  state.meshesByWorkstation.set(workstationId, list);
}

/** Makes one workstation's desk glow, or none when the id is empty or absent. */
export function setWorkstationHighlight(scene: Scene, workstationId?: string | null): void {
  const state = highlights.get(scene);
  if (!state?.glow) return;
  state.glow.show(workstationId ? (state.meshesByWorkstation.get(workstationId) ?? []) : []);
}

/** The meshes registered for one workstation (the office studio moves them together). */
export function workstationMeshes(scene: Scene, workstationId: string): readonly Mesh[] {
  return highlights.get(scene)?.meshesByWorkstation.get(workstationId) ?? [];
}

/** Forgets a desk that left the office; its meshes are the caller's to dispose. */
export function unregisterWorkstation(scene: Scene, workstationId: string): void {
  highlights.get(scene)?.meshesByWorkstation.delete(workstationId);
}

/** The scene's workstation glow layer, once a desk has been built. */
export function workstationGlowLayer(scene: Scene) {
  return highlights.get(scene)?.glow?.layer;
}
