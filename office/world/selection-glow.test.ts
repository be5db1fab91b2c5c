import { FreeCamera } from '@babylonjs/core/Cameras/freeCamera';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { Scene } from '@babylonjs/core/scene';
import { afterEach, expect, it } from 'vitest';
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
