import { HighlightLayer } from '@babylonjs/core/Layers/highlightLayer';
import '@babylonjs/core/Layers/effectLayerSceneComponent';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';

/** The cyan of every selection glow in the office. */
export const SELECTION_GLOW_HEX = '#00F5FF';

/**
 * A glow layer for selection: outer glow only, soft 2.2 blur. It starts
 * disabled and is enabled exactly while it holds a mesh, because an enabled
 * layer costs its full render passes even when empty, which in software
 * rendering takes most of the frame rate.
 */
export class SelectionGlow {
  readonly layer: HighlightLayer;
  private readonly color = Color3.FromHexString(SELECTION_GLOW_HEX);
  private shown = new Set<Mesh>();

  constructor(name: string, scene: Scene) {
    this.layer = new HighlightLayer(name, scene, { blurHorizontalSize: 2.2, blurVerticalSize: 2.2 });
    this.layer.innerGlow = false;
    this.layer.outerGlow = true;
    this.layer.isEnabled = false;
  }

  /** Replaces what glows; meshes already disposed are skipped. */
  show(meshes: readonly Mesh[]): void {
    const wanted = new Set(meshes.filter((mesh) => !mesh.isDisposed()));
    // Touch only what changes: the layer hooks every mesh it is given again.
    for (const mesh of this.shown) {
      if (!wanted.has(mesh)) this.layer.removeMesh(mesh);
    }
    for (const mesh of wanted) {
      if (!this.layer.hasMesh(mesh)) this.layer.addMesh(mesh, this.color);
    }
    this.shown = wanted;
    this.layer.isEnabled = wanted.size > 0;
  }

  clear(): void {
    this.show([]);
  }

  dispose(): void {
    this.layer.dispose();
  }
}
