import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Matrix } from '@babylonjs/core/Maths/math.vector';
import { Skeleton } from '@babylonjs/core/Bones/skeleton';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { GlowMapInputs } from './glow-map-inputs';

let engine: NullEngine;
let scene: Scene;
let a: Mesh;
let b: Mesh;
const camera = Matrix.PerspectiveFovLH(0.8, 1.6, 0.1, 100);

beforeEach(() => {
  engine = new NullEngine();
  scene = new Scene(engine);
  a = CreateBox('a', {}, scene);
  b = CreateBox('b', {}, scene);
  for (const mesh of [a, b]) mesh.computeWorldMatrix(true);
});
afterEach(() => engine.dispose());

describe('GlowMapInputs', () => {
  it('counts the first frame and every later change as new, and an unchanged frame as the same', () => {
    const cases: Array<[string, () => [Matrix, Mesh[]], boolean]> = [
      ['first frame', () => [camera, [a, b]], true],
      ['nothing changed', () => [camera, [a, b]], false],
      ['the camera moved', () => [camera.multiply(Matrix.Translation(0, 0, 1)), [a, b]], true],
      ['camera back, nothing else', () => [camera, [a, b]], true],
      ['same again', () => [camera, [a, b]], false],
      [
        'a cover moved',
        () => {
          b.position.x += 0.25;
          b.computeWorldMatrix(true);
          return [camera, [a, b]];
        },
        true,
      ],
      ['the same meshes in another order', () => [camera, [b, a]], true],
      ['one mesh fewer', () => [camera, [b]], true],
      [
        'faded',
        () => {
          b.visibility = 0.5;
          return [camera, [b]];
        },
        true,
      ],
      ['unchanged after the fade', () => [camera, [b]], false],
    ];
    const inputs = new GlowMapInputs();
    for (const [name, frame, expected] of cases) expect(inputs.update(...frame()), name).toBe(expected);
  });

  it('always redraws a skinned mesh, whose shape moves without its world matrix, and after forgetting', () => {
    const inputs = new GlowMapInputs();
    inputs.update(camera, [a]);
    expect(inputs.update(camera, [a])).toBe(false);
    inputs.forget();
    expect(inputs.update(camera, [a])).toBe(true);
    a.skeleton = new Skeleton('bones', 'bones', scene);
    expect(inputs.update(camera, [a])).toBe(true);
    expect(inputs.update(camera, [a])).toBe(true);
  });
});

