import { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import type { Scene } from '@babylonjs/core/scene';

/**
 * The one recipe every office surface follows: a standard material with a
 * diffuse colour and roughness 0.85, everything else at the engine's defaults.
 */
export function createSceneMaterial(
  scene: Scene,
  name: string,
  diffuseHex: string,
  emissiveHex?: string,
): StandardMaterial {
  const material = new StandardMaterial(name, scene);
  material.diffuseColor = Color3.FromHexString(diffuseHex);
  material.roughness = 0.85;
  if (emissiveHex) material.emissiveColor = Color3.FromHexString(emissiveHex);
  return material;
}
