import '@babylonjs/core/Cameras/Inputs/arcRotateCameraPointersInput';
import { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { Scene } from '@babylonjs/core/scene';

/** Orbit limits that keep the office in view: never from straight above, never level with the floor. */
export const OFFICE_CAMERA_LIMITS = {
  lowerRadius: 10,
  upperRadius: 30,
  lowerBeta: 0.55,
  upperBeta: 1.42,
} as const;

/**
 * The orbiting office camera, starting on the -z side and looking down at the
 * room's centre. With `attach` it takes the engine's standard arc-rotate
 * input (left-drag orbits, wheel zooms, right-drag pans) without suppressing
 * the browser's own pointer handling.
 */
export function createOfficeCamera(scene: Scene, attach: boolean): ArcRotateCamera {
  const camera = new ArcRotateCamera('office-camera', -Math.PI / 2, 1.05, 21, new Vector3(0, 0.5, 0), scene);
  camera.lowerRadiusLimit = OFFICE_CAMERA_LIMITS.lowerRadius;
  camera.upperRadiusLimit = OFFICE_CAMERA_LIMITS.upperRadius;
  camera.lowerBetaLimit = OFFICE_CAMERA_LIMITS.lowerBeta;
  camera.upperBetaLimit = OFFICE_CAMERA_LIMITS.upperBeta;
  camera.lowerAlphaLimit = null;
  camera.upperAlphaLimit = null;
  camera.wheelPrecision = 28;
  camera.panningSensibility = 90;
  camera.minZ = 0.1;
  if (attach) camera.attachControl(true);
  return camera;
}
