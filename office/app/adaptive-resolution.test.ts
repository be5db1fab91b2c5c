import { FreeCamera } from '@babylonjs/core/Cameras/freeCamera';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AdaptiveResolution, MEASURED_FRAMES, OFFICE_RESOLUTION } from './adaptive-resolution';

/** An engine whose frame rate the test sets and which remembers its hardware scaling level. */
class MeasuredEngine extends NullEngine {
  fps = 60;
  private level = 1;
  override getFps(): number {
    return this.fps;
  }
  override getHardwareScalingLevel(): number {
    return this.level;
  }
  override setHardwareScalingLevel(level: number): void {
    this.level = level;
  }
}

let engine: MeasuredEngine;
let scene: Scene;
let resolution: AdaptiveResolution;
const { checkMs } = OFFICE_RESOLUTION;

beforeEach(() => {
  vi.useFakeTimers();
  engine = new MeasuredEngine();
  scene = new Scene(engine);
  new FreeCamera('camera', Vector3.Zero(), scene);
  resolution = new AdaptiveResolution({ scene });
});
afterEach(() => {
  resolution.dispose();
  engine.dispose();
  vi.useRealTimers();
});

const draw = (frames: number) => {
  for (let i = 0; i < frames; i++) scene.render();
};

/**
 * The scaling level after each of `checks` frame-rate checks, the frame rate
 * set before each, with enough frames drawn between checks to measure it.
 */
async function levels(checks: number, fpsAt: (level: number) => number): Promise<number[]> {
  const seen: number[] = [];
  for (let i = 0; i < checks; i++) {
    engine.fps = fpsAt(engine.getHardwareScalingLevel());
    draw(MEASURED_FRAMES);
    await vi.advanceTimersByTimeAsync(checkMs);
    seen.push(engine.getHardwareScalingLevel());
  }
  return seen;
}

describe('adaptive resolution', () => {
  it.each([
    ['keeps full resolution where the floor is met', () => 60, [1, 1, 1]],
    ['coarsens step by step down to the coarsest level', () => 9, [1.25, 1.5, 1.75, 2, 2, 2]],
    ['stops where the floor is reached', (level: number) => (level >= 1.5 ? 31 : 20), [1.25, 1.5, 1.5, 1.5]],
  ])('%s', async (_, fpsAt, expected) => {
    resolution.restart();
    expect(await levels(expected.length, fpsAt)).toEqual(expected);
  });

  it('judges nothing before the office has drawn enough frames to measure its rate', async () => {
    // Before its first frame the engine reports 60 frames per second, whatever the machine.
    resolution.restart();
    await vi.advanceTimersByTimeAsync(5 * checkMs);
    draw(MEASURED_FRAMES - 1);
    await vi.advanceTimersByTimeAsync(5 * checkMs);
    expect(engine.getHardwareScalingLevel()).toBe(1);
    engine.fps = 9;
    draw(1);
    await vi.advanceTimersByTimeAsync(checkMs);
    expect(engine.getHardwareScalingLevel()).toBe(1.25);
  });

  it('draws at full resolution while held, then adapts on from where it was', async () => {
    resolution.restart();
    await levels(2, () => 9);
    const release = resolution.holdFullResolution();
    expect(await levels(3, () => 9)).toEqual([1, 1, 1]);
    release();
    release();
    expect(engine.getHardwareScalingLevel()).toBe(1.5);
    expect(await levels(1, () => 9)).toEqual([1.75]);
  });

  it('starts again from full resolution on restart (the window changed size)', async () => {
    resolution.restart();
    await levels(4, () => 9);
    resolution.restart();
    expect(engine.getHardwareScalingLevel()).toBe(1);
    expect(await levels(1, () => 60)).toEqual([1]);
  });
});
