import { Engine } from '@babylonjs/core/Engines/engine';
import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import type { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import { Color4 } from '@babylonjs/core/Maths/math.color';
import { Scene } from '@babylonjs/core/scene';
// Side effects: mesh picking (desks, figures) and glow layers register themselves with the scene.
import '@babylonjs/core/Culling/ray';
import '@babylonjs/core/Layers/effectLayerSceneComponent';
import { createOfficeCamera } from './office-camera';
import { createOfficeLights } from './office-lights';

export interface OfficeScene {
  engine: AbstractEngine;
  scene: Scene;
  camera: ArcRotateCamera;
}

/** The office's backdrop, a warm off-white (about #F7F3EC), opaque. */
export const OFFICE_CLEAR_COLOR = new Color4(0.969, 0.953, 0.925, 1);

/**
 * Creates the office's engine, scene, camera and lights. Given a canvas, the
 * engine is created on it with antialiasing, a preserved drawing buffer (the
 * capture service reads the canvas between frames) and a stencil buffer (the
 * glow layers need it), and the camera takes the canvas's pointer input.
 * Given an engine (a NullEngine in tests), the scene is built on that engine.
 */
export function createOfficeScene(target: HTMLCanvasElement | AbstractEngine): OfficeScene {
  const engine = isEngine(target)
    ? target
    : new Engine(target, true, { preserveDrawingBuffer: true, stencil: true });
  const scene = new Scene(engine);
  scene.clearColor = OFFICE_CLEAR_COLOR.clone();
  const camera = createOfficeCamera(scene, engine.getRenderingCanvas() != null);
  createOfficeLights(scene);
  return { engine, scene, camera };
}

function isEngine(target: HTMLCanvasElement | AbstractEngine): target is AbstractEngine {
  return typeof (target as AbstractEngine).runRenderLoop === 'function';
}
