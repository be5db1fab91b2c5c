import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import type { Scene } from '@babylonjs/core/scene';

/** Renders the scene once per display frame and keeps the drawing buffer the window's size. */
export function startRenderLoop(engine: AbstractEngine, scene: Scene, view: Window = window): void {
  engine.runRenderLoop(() => scene.render());
  view.addEventListener('resize', () => engine.resize());
}
