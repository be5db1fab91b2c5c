import { FreeCamera } from '@babylonjs/core/Cameras/freeCamera';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { Scene } from '@babylonjs/core/scene';
import { afterEach, expect, it } from 'vitest';
import { onPictureChanged } from './picture-changes';
import { SelectionGlow } from './selection-glow';

let engine: NullEngine | undefined;
afterEach(() => engine?.dispose());

it('leaves the scene drawable once its layer is disposed while something glows, however it is disposed', () => {
  for (const disposeLayerAlone of [false, true]) {
    engine = new NullEngine();
    const scene = new Scene(engine);
    new FreeCamera('camera', new Vector3(0, 2, -10), scene).setTarget(Vector3.Zero());
    const glow = new SelectionGlow('glow', scene);
    glow.show([CreateBox('box', {}, scene)]);
    scene.render();
    if (disposeLayerAlone) glow.layer.dispose();
    else glow.dispose();
    expect(() => scene.render()).not.toThrow();
    expect(scene.onAfterActiveMeshesEvaluationObservable.hasObservers()).toBe(false);
    engine.dispose();
    engine = undefined;
  }
});

it('asks for a frame when what glows changes, and only then: the office draws on demand', () => {
  engine = new NullEngine();
  const scene = new Scene(engine);
  const glow = new SelectionGlow('glow', scene);
  const [a, b] = [CreateBox('a', {}, scene), CreateBox('b', {}, scene)];
  let asked = 0;
  onPictureChanged(scene, () => asked++);
  const steps: [string, () => void, number][] = [
    ['show one', () => glow.show([a]), 1],
    ['the same again', () => glow.show([a]), 0],
    ['another as well', () => glow.show([a, b]), 1],
    ['the same two in another order', () => glow.show([b, a]), 0],
    ['clear', () => glow.clear(), 1],
    ['clear again', () => glow.clear(), 0],
  ];
  for (const [step, change, frames] of steps) {
    asked = 0;
    change();
    expect([step, asked]).toEqual([step, frames]);
  }
});
