import { Color4 } from '@babylonjs/core/Maths/math.color';
import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';
import { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
// Edge lines register themselves with meshes.
import '@babylonjs/core/Rendering/edgesRenderer';
import { SelectionGlow } from '../selection-glow';
import { holdInView } from '../wall-cutaway';

const EDGE_COLOUR = new Color4(0, 1, 0.95, 1);

/** The node itself when it is a mesh, and its enabled descendant meshes. */
export function meshesOf(node: TransformNode): AbstractMesh[] {
  const own = node instanceof Mesh ? [node as AbstractMesh] : [];
  return [...own, ...node.getChildMeshes(false)].filter((m) => !m.isDisposed() && m.isEnabled());
}

/** The studio's outline of the selection: a cyan glow and edge lines, on only while something is selected. */
export class StudioOutline {
  private readonly glow: SelectionGlow;
  private meshes: AbstractMesh[] = [];

  constructor(scene: Scene) {
    this.glow = new SelectionGlow('office-studio-selection', scene);
  }

  show(node: TransformNode): void {
    this.clear();
    this.meshes = meshesOf(node);
    // A selected wall the camera would cut away is shown while it is selected.
    holdInView(this.meshes, true);
    this.glow.show(this.meshes.filter((m): m is Mesh => m instanceof Mesh));
    for (const mesh of this.meshes) {
      mesh.enableEdgesRendering(0.995);
      mesh.edgesWidth = 7;
      mesh.edgesColor = EDGE_COLOUR.clone();
    }
  }

  clear(): void {
    this.glow.clear();
    holdInView(this.meshes, false);
    for (const mesh of this.meshes) if (!mesh.isDisposed()) mesh.disableEdgesRendering();
    this.meshes = [];
  }
}
