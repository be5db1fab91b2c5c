import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import type { Scene } from '@babylonjs/core/scene';

/** Keeps the drawing buffer the window's size. */
export function followWindowSize(engine: AbstractEngine, view: Window = window): void {
  view.addEventListener('resize', () => engine.resize());
}

/** How long a direct draw waits for a scene that never got a frame (shaders, textures) to become ready. */
const READY_WAIT_MS = 15_000;

/**
 * Draws the scene once outside the render loop, as the loop would. A scene
 * that has never been drawn (a background start) first compiles its shaders
 * and loads its textures; until then a draw shows only the clear colour.
 */
export async function renderSceneOnce(engine: AbstractEngine, scene: Scene): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<void>((resolve) => (timer = setTimeout(resolve, READY_WAIT_MS)));
  await Promise.race([scene.whenReadyAsync(), late]);
  clearTimeout(timer);
  engine.beginFrame();
  try {
    scene.render();
  } finally {
    engine.endFrame();
  }
}
