import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { afterEach, describe, expect, it } from 'vitest';
import type { HemisphericLight } from '@babylonjs/core/Lights/hemisphericLight';
import type { PointLight } from '@babylonjs/core/Lights/pointLight';
import { createOfficeScene, type OfficeScene } from './scene-factory';

let office: OfficeScene | undefined;
afterEach(() => office?.engine.dispose());

function make(): OfficeScene {
  office = createOfficeScene(new NullEngine());
  return office;
}

describe('createOfficeScene', () => {
  it('clears to the warm backdrop and lights the room with the ambient and key lights', () => {
    const { scene } = make();
    expect(scene.clearColor.asArray()).toEqual([0.969, 0.953, 0.925, 1]);
    const ambient = scene.getLightByName('ambient') as HemisphericLight;
    const key = scene.getLightByName('key') as PointLight;
    expect(ambient.direction.asArray()).toEqual([0, 1, 0]);
    expect(ambient.intensity).toBe(0.88);
    expect(ambient.diffuse.toHexString()).toBe('#FFF4E7');
    expect(ambient.groundColor.toHexString()).toBe('#8E7968');
    expect(key.position.asArray()).toEqual([-4, 8, 2]);
    expect(key.intensity).toBe(0.72);
    expect(key.diffuse.toHexString()).toBe('#FFE7CC');
  });

  it('starts the camera on the -z side looking down at the room centre', () => {
    const { scene, camera } = make();
    expect(scene.activeCamera).toBe(camera);
    expect(camera.name).toBe('office-camera');
    expect(camera.target.asArray()).toEqual([0, 0.5, 0]);
    expect(camera.position.x).toBeCloseTo(0, 5);
    expect(camera.position.y).toBeCloseTo(10.95, 2);
    expect(camera.position.z).toBeCloseTo(-18.22, 2);
    expect([camera.wheelPrecision, camera.panningSensibility, camera.minZ]).toEqual([28, 90, 0.1]);
  });

  it('keeps zoom between radius 10 and 30 and beta between 0.55 and 1.42, alpha free', () => {
    const { scene, camera } = make();
    const cases = [
      { radius: 2, beta: 0.1, alpha: 9, expected: { radius: 10, beta: 0.55, alpha: 9 } },
      { radius: 80, beta: Math.PI / 2, alpha: -20, expected: { radius: 30, beta: 1.42, alpha: -20 } },
      { radius: 15, beta: 1, alpha: 1, expected: { radius: 15, beta: 1, alpha: 1 } },
    ];
    for (const { radius, beta, alpha, expected } of cases) {
      camera.radius = radius;
      camera.beta = beta;
      camera.alpha = alpha;
      scene.render(); // limits are applied by the camera's per-frame update
      expect({ radius: camera.radius, beta: camera.beta, alpha: camera.alpha }).toEqual(expected);
    }
    expect(camera.getTarget()).toEqual(new Vector3(0, 0.5, 0));
  });
});
