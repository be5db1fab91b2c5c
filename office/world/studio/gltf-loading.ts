// A chunk of its own, loaded with the first model the office reads (an import, or a saved model at start):
// the glTF loader weighs neither on the office's start nor on the studio's first opening.
import '@babylonjs/loaders/glTF/2.0';
import { LoadAssetContainerAsync } from '@babylonjs/core/Loading/sceneLoader';
import type { AssetContainer } from '@babylonjs/core/assetContainer';
import type { Scene } from '@babylonjs/core/scene';
import type { ModelFormat } from '../../core/studio/model-check';

/**
 * Parses a model into a container that is not yet part of the scene, so a
 * file that fails half way leaves the office as it was.
 */
export async function loadModelContainer(scene: Scene, bytes: ArrayBuffer, format: ModelFormat): Promise<AssetContainer> {
  if (format === 'glb') return LoadAssetContainerAsync(new Uint8Array(bytes), scene, { pluginExtension: '.glb' });
  // The loader reads bytes only as a binary model; a text model goes in as "data:" and its JSON.
  return LoadAssetContainerAsync(`data:${new TextDecoder().decode(bytes)}`, scene, { pluginExtension: '.gltf' });
}
