import { Color3 } from '@babylonjs/core/Maths/math.color';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';
import { createSceneMaterial } from './scene-material';
import { freezeStatic } from './static-meshes';
import { createPixelLitMaterial } from './pixel-lit-material';
import { installWallCutaway } from './wall-cutaway';
import { pictureChanged } from './picture-changes';
import { BUILT_ROOM, type RoomExtent } from '../core/workstations/room-extent';

/**
 * The room: floor, back and side walls, and an accent strip along the back
 * wall. It is open on the +x and +z sides so the camera can look in; a wall
 * the camera looks at from outside is cut away (the accent strip goes with
 * the back wall it hangs on), in every scene the room is built in.
 */
export function buildRoom(scene: Scene): Mesh[] {
  // The floor covers most of the screen: a plain slab of a dozen triangles, lit by a shader that does only the lighting.
  // A soft, warm highlight: the engine's white one of power 64 burnt the floor in front of the middle desk to white.
  const floorMat = createPixelLitMaterial(scene, 'floor-mat', { diffuseHex: '#8E7968', specular: Color3.FromHexString('#3A3128'), specularPower: 24 });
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
  // The floor's material reads the camera and lights on every bind, so only its place is frozen.
  freezeStatic([backWall, sideWall, accent]);
  floor.freezeWorldMatrix();
  return [floor, backWall, sideWall, accent];
}

/**
 * Grows (or shrinks back to as built) the room's floor and walls so that the
 * extent is floor: the floor and the walls along it are stretched, their
 * place moved to the new middle. The walls stay in their planes, so the
 * cut-away still knows which side is out.
 */
export function fitRoom(scene: Scene, extent: RoomExtent): void {
  const width = extent.maxX - extent.minX;
  const depth = extent.maxZ - extent.minZ;
  const builtWidth = BUILT_ROOM.maxX - BUILT_ROOM.minX;
  const builtDepth = BUILT_ROOM.maxZ - BUILT_ROOM.minZ;
  const centreX = (extent.minX + extent.maxX) / 2;
  const centreZ = (extent.minZ + extent.maxZ) / 2;
  const place = (name: string, set: (mesh: Mesh) => void) => {
    const mesh = scene.getMeshByName(name) as Mesh | null;
    if (!mesh) return;
    mesh.unfreezeWorldMatrix();
    set(mesh);
    mesh.computeWorldMatrix(true);
    mesh.freezeWorldMatrix();
  };
  place('floor', (floor) => {
    floor.scaling.set(width / builtWidth, 1, depth / builtDepth);
    floor.position.set(centreX, floor.position.y, centreZ);
  });
  place('back-wall', (wall) => {
    wall.scaling.x = width / builtWidth;
    wall.position.x = centreX;
  });
  place('side-wall', (wall) => {
    wall.scaling.z = depth / builtDepth;
    wall.position.z = centreZ;
  });
  // Frozen meshes moved: the office draws on demand, so it is told.
  pictureChanged(scene);
}
