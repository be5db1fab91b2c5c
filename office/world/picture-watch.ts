import type { Camera } from '@babylonjs/core/Cameras/camera';
import type { BaseTexture } from '@babylonjs/core/Materials/Textures/baseTexture';
import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';
import type { Observable } from '@babylonjs/core/Misc/observable';
import type { Scene } from '@babylonjs/core/scene';

/**
 * Calls `changed` whenever the scene changes in a way Babylon itself reports:
 * something added or removed (meshes, materials, textures, lights, nodes,
 * cameras), a mesh enabled or disabled, a texture done loading, the active
 * camera's view moved or replaced, the canvas resized, a lost context restored.
 * What Babylon does not report (a glow, a colour, a visibility flag) is said
 * through `pictureChanged`. Returns a function that stops watching.
 */
export function watchScenePicture(scene: Scene, changed: () => void): () => void {
  const stops: (() => void)[] = [];
  const on = <T>(observable: Observable<T> | undefined, listener: (value: T) => void = changed) => {
    const observer = observable?.add(listener);
    if (observer) stops.push(() => observable!.remove(observer));
  };

  const watchMesh = (mesh: AbstractMesh) => on(mesh.onEnabledStateChangedObservable);
  const watchTexture = (texture: BaseTexture) => {
    const loaded = (texture as { onLoadObservable?: Observable<unknown> }).onLoadObservable;
    on(loaded);
  };
  const watchCamera = (camera: Camera) => on(camera.onViewMatrixChangedObservable);

  scene.meshes.forEach(watchMesh);
  scene.textures.forEach(watchTexture);
  scene.cameras.forEach(watchCamera);
  on(scene.onNewMeshAddedObservable, (mesh) => {
    watchMesh(mesh);
    changed();
  });
  on(scene.onNewTextureAddedObservable, (texture) => {
    watchTexture(texture);
    changed();
  });
  on(scene.onNewCameraAddedObservable, (camera) => {
    watchCamera(camera);
    changed();
  });
  for (const observable of [
    scene.onMeshRemovedObservable,
    scene.onNewMaterialAddedObservable,
    scene.onMaterialRemovedObservable,
    scene.onTextureRemovedObservable,
    scene.onNewLightAddedObservable,
    scene.onLightRemovedObservable,
    scene.onNewTransformNodeAddedObservable,
    scene.onTransformNodeRemovedObservable,
    scene.onCameraRemovedObservable,
    scene.onActiveCameraChanged,
  ] as Observable<unknown>[]) {
    on(observable);
  }
  const engine = scene.getEngine();
  on(engine.onResizeObservable);
  on(engine.onContextRestoredObservable);
  return () => stops.splice(0).forEach((stop) => stop());
}
