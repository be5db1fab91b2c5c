import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MovementController } from './movement-controller';
import { createOfficeScene } from './scene-factory';

let engine: NullEngine;
let scene: Scene;
let root: TransformNode;

beforeEach(() => {
  engine = new NullEngine();
  scene = createOfficeScene(engine).scene;
  root = new TransformNode('worker-root-test', scene);
  root.position.set(0, 1, 0);
});
afterEach(() => engine.dispose());

function settled(promise: Promise<void>): () => boolean {
  let done = false;
  void promise.then(() => (done = true));
  return () => done;
}
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Steps at a fixed frame time until the walk ends; returns the frames taken. */
function walk(controller: MovementController, frameMs: number, limit = 10_000): number {
  let frames = 0;
  while (controller.getTarget() && frames < limit) {
    controller.step(frameMs);
    frames++;
  }
  return frames;
}

describe('MovementController', () => {
  it.each([0, 1, 16.7, 250])('snaps onto a target 0.02 away in one frame of %s ms', async (frameMs) => {
    const controller = new MovementController(scene, { root });
    const done = settled(controller.moveTo({ x: 0.02, y: 1, z: 0 }));
    controller.step(frameMs);
    expect(root.position.asArray()).toEqual([0.02, 1, 0]);
    expect(controller.getTarget()).toBeUndefined();
    await flush();
    expect(done()).toBe(true);
  });

  it('covers 5.4 units in about two seconds at any frame rate', () => {
    for (const frameMs of [1000 / 60, 1000 / 20, 1000 / 144]) {
      root.position.set(0, 1, 0);
      const controller = new MovementController(scene, { root });
      void controller.moveTo({ x: 5.4, y: 1, z: 0 });
      const frames = walk(controller, frameMs);
      expect(Math.abs(frames * frameMs - 2000)).toBeLessThanOrEqual(frameMs + 1e-9);
      expect(root.position.x).toBe(5.4);
      controller.dispose();
    }
  });

  it('moves by speed times frame time along the way, turning part way towards the heading', () => {
    const controller = new MovementController(scene, { root });
    void controller.moveTo({ x: 3, y: 0, z: 4 });
    controller.step(100); // 0.27 units of the 5-unit way
    expect(root.position.x).toBeCloseTo(0.27 * 0.6, 10);
    expect(root.position.z).toBeCloseTo(0.27 * 0.8, 10);
    const heading = Math.atan2(3, 4);
    expect(root.rotation.y).toBeCloseTo(0.18 * heading, 10);
    controller.step(100);
    expect(root.rotation.y).toBeCloseTo(0.18 * heading + 0.18 * (heading - 0.18 * heading), 10);
  });

  it('turns the long way round rather than wrapping angles', () => {
    root.rotation.y = 3; // facing almost -z...
    const controller = new MovementController(scene, { root });
    void controller.moveTo({ x: -1, y: 1, z: -10 }); // ...and heading about -3.04
    controller.step(16);
    expect(root.rotation.y).toBeCloseTo(3 + 0.18 * (Math.atan2(-1, -10) - 3), 10);
  });

  it('reaches a target at another height in x and z only', () => {
    const controller = new MovementController(scene, { root });
    const target = { x: -2, y: 0, z: 1 };
    void controller.moveTo(target);
    target.x = 99; // the walk keeps its own copy
    expect(controller.getTarget()).toEqual({ x: -2, y: 0, z: 1 });
    walk(controller, 16);
    expect(root.position.asArray()).toEqual([-2, 1, 1]);
  });

  it('a second moveTo completes the first at once and walks on from where the figure stands', async () => {
    const controller = new MovementController(scene, { root });
    const first = settled(controller.moveTo({ x: 10, y: 1, z: 0 }));
    walk(controller, 100, 10); // 2.7 units along
    expect(root.position.x).toBeCloseTo(2.7, 10);
    const second = settled(controller.moveTo({ x: 2.7, y: 1, z: 5 }));
    await flush();
    expect([first(), second()]).toEqual([true, false]);

    controller.step(100);
    expect(root.position.x).toBeCloseTo(2.7, 10);
    expect(root.position.z).toBeCloseTo(0.27, 10);
    walk(controller, 100);
    await flush();
    expect(second()).toBe(true);
    expect(root.position.asArray()).toEqual([2.7, 1, 5]);
  });

  it('steps before every rendered frame until disposed', async () => {
    const controller = new MovementController(scene, { root });
    const done = settled(controller.moveTo({ x: 0.01, y: 1, z: 0.01 }));
    scene.render();
    expect(root.position.asArray()).toEqual([0.01, 1, 0.01]);

    void controller.moveTo({ x: 0.02, y: 1, z: 0.01 });
    controller.dispose();
    scene.render();
    expect(root.position.x).toBe(0.01);
    await flush();
    expect(done()).toBe(true);
  });
});
