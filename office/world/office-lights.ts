import { HemisphericLight } from '@babylonjs/core/Lights/hemisphericLight';
import { PointLight } from '@babylonjs/core/Lights/pointLight';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { Scene } from '@babylonjs/core/scene';

/** Warm ambient sky light plus one key light from the back left. */
export function createOfficeLights(scene: Scene): { ambient: HemisphericLight; key: PointLight } {
  const ambient = new HemisphericLight('ambient', new Vector3(0, 1, 0), scene);
  ambient.intensity = 0.88;
  ambient.diffuse = Color3.FromHexString('#FFF4E7');
  ambient.groundColor = Color3.FromHexString('#8E7968');

  const key = new PointLight('key', new Vector3(-4, 8, 2), scene);
  key.intensity = 0.72;
  key.diffuse = Color3.FromHexString('#FFE7CC');
  return { ambient, key };
}
