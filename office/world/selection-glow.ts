import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import { HighlightLayer } from '@babylonjs/core/Layers/highlightLayer';
import '@babylonjs/core/Layers/effectLayerSceneComponent';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';
import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';
import { RenderTargetTexture } from '@babylonjs/core/Materials/Textures/renderTargetTexture';
import { possibleCovers, screenBoundsOf } from './glow-bounds';
import { GlowMapInputs } from './glow-map-inputs';
import { pictureChanged } from './picture-changes';

/** The cyan of every selection glow in the office. */
export const SELECTION_GLOW_HEX = '#00F5FF';

/**
 * How far, in screen pixels, the glow can spread beyond a mesh's bounding
 * box. The blur runs on a texture at a quarter of the screen's resolution, so
 * its few-texel kernel plus bilinear upsampling stays well inside this.
 */
export const GLOW_REACH_PX = 64;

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
  private readonly inputs = new GlowMapInputs();
  private hooked: RenderTargetTexture | undefined;
  private drawList: AbstractMesh[] | null = null;
  private unready = false;
  private readonly scene: Scene;

  constructor(name: string, scene: Scene) {
    this.scene = scene;
    this.layer = new HighlightLayer(name, scene, { blurHorizontalSize: 2.2, blurVerticalSize: 2.2 });
    this.layer.innerGlow = false;
    this.layer.outerGlow = true;
    this.layer.isEnabled = false;
    this.clipComposeToGlow(scene);
    this.drawOnlyWhatMatters(scene);
  }

  /**
   * The glow map draws every mesh on screen: the glowing ones in colour, the
   * rest as covers that keep hidden parts from glowing. Only meshes that can
   * cover a glowing pixel change the map, so it draws those and the glowing
   * ones; in software rendering the other draws were most of the glow's cost.
   * And while neither they nor the camera move, the map and its blur stay as
   * they are: the layer keeps composing the last blurred map every frame.
   */
  private drawOnlyWhatMatters(scene: Scene): void {
    const engine = scene.getEngine();
    // After the world matrices of this frame are known, before the layer draws its map.
    const prepare = scene.onAfterActiveMeshesEvaluationObservable.add(() => {
      if (!this.layer.isEnabled || this.shown.size === 0) return;
      const camera = this.layer.camera ?? scene.activeCamera;
      if (!camera) return;
      const texture = this.hookMainTexture();
      const glowing = [...this.shown];
      const viewport = camera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
      const active = scene.getActiveMeshes();
      const onScreen = active.data.slice(0, active.length);
      this.drawList = [...glowing, ...possibleCovers(glowing, onScreen, scene.getViewMatrix(), scene.getTransformMatrix(), viewport)];
      if (this.inputs.update(scene.getTransformMatrix(), this.drawList) || this.unready) {
        texture.resetRefreshCounter();
        // A mesh whose shaders are still compiling is left out of the map: draw it again next frame.
        this.unready = !this.mapReady(engine, texture, this.drawList);
      }
    });
    // A restored context has lost the map.
    const restored = engine.onContextRestoredObservable.add(() => this.inputs.forget());
    // A layer disposed on its own (not through this object) takes its hooks with it.
    this.layer.onDisposeObservable.add(() => {
      scene.onAfterActiveMeshesEvaluationObservable.remove(prepare);
      engine.onContextRestoredObservable.remove(restored);
    });
  }

  /**
   * Whether every mesh can be drawn into the map. Readiness is kept per render pass, so it is asked
   * in the map's pass, as the layer itself does; asked in the scene's pass it would give the scene's
   * meshes the map's shaders.
   */
  private mapReady(engine: AbstractEngine, texture: RenderTargetTexture, meshes: readonly AbstractMesh[]): boolean {
    const scenePass = engine.currentRenderPassId;
    engine.currentRenderPassId = texture.renderPassId;
    try {
      return meshes.every((mesh) => (mesh.subMeshes ?? []).every((sub) => this.layer.isReady(sub, mesh.hasInstances)));
    } finally {
      engine.currentRenderPassId = scenePass;
    }
  }

  /** The layer makes a new map texture when the screen size changes; each one draws only when told to. */
  private hookMainTexture(): RenderTargetTexture {
    const texture = this.layer.mainTexture;
    if (texture !== this.hooked) {
      this.hooked = texture;
      texture.refreshRate = RenderTargetTexture.REFRESHRATE_RENDER_ONCE;
      texture.getCustomRenderList = () => this.drawList;
      this.inputs.forget();
    }
    return texture;
  }

  /**
   * The layer blends its glow over the whole screen, a full-screen pass that
   * in software rendering costs about as much as the scene itself. Outside
   * the glowing meshes' reach it adds nothing, so the pass is cut to that box.
   */
  private clipComposeToGlow(scene: Scene): void {
    const engine = scene.getEngine();
    let clipped = false;
    this.layer.onBeforeComposeObservable.add(() => {
      const camera = this.layer.camera ?? scene.activeCamera;
      if (!camera) return;
      const viewport = camera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
      const box = screenBoundsOf(this.shown, scene.getTransformMatrix(), viewport, GLOW_REACH_PX);
      if (!box) return;
      engine.enableScissor(box.x, box.y, box.width, box.height);
      clipped = true;
    });
    this.layer.onAfterComposeObservable.add(() => {
      if (clipped) engine.disableScissor();
      clipped = false;
    });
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
    const changed = wanted.size !== this.shown.size || [...wanted].some((mesh) => !this.shown.has(mesh));
    this.shown = wanted;
    this.layer.isEnabled = wanted.size > 0;
    if (changed) pictureChanged(this.scene);
  }

  clear(): void {
    this.show([]);
  }

  dispose(): void {
    this.layer.dispose();
  }
}
