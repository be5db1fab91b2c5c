import type { Scene } from '@babylonjs/core/scene';

type Listener = () => void;

const listeners = new WeakMap<Scene, Set<Listener>>();

/**
 * Says that what the scene shows has changed, so it is drawn again. The office
 * draws only when told: whatever changes the picture in a way the render loop
 * cannot see by itself (a glow, a status, a card, an edit) calls this. Cheap
 * and safe to call often, from inside a frame too (the change then gets the
 * next one); a scene nobody draws on demand ignores it.
 */
export function pictureChanged(scene: Scene): void {
  const set = listeners.get(scene);
  if (set) for (const listener of set) listener();
}

/** Hears every `pictureChanged` of the scene until the returned function is called. */
export function onPictureChanged(scene: Scene, listener: Listener): () => void {
  let set = listeners.get(scene);
  if (!set) listeners.set(scene, (set = new Set()));
  set.add(listener);
  return () => set.delete(listener);
}
