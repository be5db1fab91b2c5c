import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';
import { createSceneMaterial } from './scene-material';
import { freezeStatic } from './static-meshes';
import { installWallCutaway } from './wall-cutaway';

/**
 * The room: floor, back and side walls, and an accent strip along the back
 * wall. It is open on the +x and +z sides so the camera can look in; a wall
 * the camera looks at from outside is cut away (the accent strip goes with
 * the back wall it hangs on), in every scene the room is built in.
 */
export function buildRoom(scene: Scene): Mesh[] {
  const floorMat = createSceneMaterial(scene, 'floor-mat', '#8E7968');
  const wallMat = createSceneMaterial(scene, 'wall-mat', '#EFE7DD');
  const accentMat = createSceneMaterial(scene, 'accent-mat', '#D98D58');

  const floor = CreateBox('floor', { width: 17, height: 0.2, depth: 13 }, scene);
  floor.position.set(0, -0.12, 0);
  floor.material = floorMat;

  const backWall = CreateBox('back-wall', { width: 17, height: 4.2, depth: 0.18 }, scene);
  backWall.position.set(0, 2, -6.5);
  backWall.material = wallMat;

  const sideWall = CreateBox('side-wall', { width: 0.18, height: 4.2, depth: 13 }, scene);
  sideWall.position.set(-8.5, 2, 0);
  sideWall.material = wallMat;

  const accent = CreateBox('accent', { width: 12, height: 0.12, depth: 0.12 }, scene);
  accent.position.set(1.8, 3.25, -6.38);
  accent.material = accentMat;

  installWallCutaway(scene, [
    { meshes: [backWall, accent], point: backWall.position.clone(), outward: new Vector3(0, 0, -1) },
    { meshes: [sideWall], point: sideWall.position.clone(), outward: new Vector3(-1, 0, 0) },
  ]);
  const meshes = [floor, backWall, sideWall, accent];
  freezeStatic(meshes);
  return meshes;
}
