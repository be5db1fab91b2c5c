import '@babylonjs/core/Cameras/Inputs/arcRotateCameraPointersInput';
import { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import { Camera } from '@babylonjs/core/Cameras/camera';
import { Viewport } from '@babylonjs/core/Maths/math.viewport';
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
  camera.fov = FULL_VERTICAL_FOV;
  if (attach) camera.attachControl(true);
  return camera;
}

/** The part of the canvas the office is drawn in, as fractions from the canvas's bottom-left corner. */
export interface FreeView {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The camera's field of view on the whole canvas, as it was made. */
const FULL_VERTICAL_FOV = 0.8;

/**
 * Keeps the camera's pose and draws the office in the part of the canvas a
 * panel leaves free: the view covers at least what the whole canvas showed,
 * across and up, so nothing the office showed goes under the panel.
 * `canvasAspect` is the whole canvas's width over its height.
 */
export function frameOfficeIn(camera: ArcRotateCamera, free: FreeView, canvasAspect: number): void {
  camera.viewport = new Viewport(free.x, free.y, free.width, free.height);
  const viewAspect = (free.width / free.height) * canvasAspect;
  if (viewAspect < canvasAspect) {
    // Narrower than the canvas: keep what it showed across.
    camera.fovMode = Camera.FOVMODE_HORIZONTAL_FIXED;
    camera.fov = 2 * Math.atan(Math.tan(FULL_VERTICAL_FOV / 2) * canvasAspect);
  } else {
    camera.fovMode = Camera.FOVMODE_VERTICAL_FIXED;
    camera.fov = FULL_VERTICAL_FOV;
  }
}
