import { FreeCamera } from '@babylonjs/core/Cameras/freeCamera';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { AdaptiveResolution, MEASURED_FRAMES, OFFICE_RESOLUTION, RUN_GAP_MS } from './adaptive-resolution';

/** An engine that remembers its hardware scaling level. */
class ScaledEngine extends NullEngine {
  private level = 1;
  override getHardwareScalingLevel(): number {
    return this.level;
  }
  override setHardwareScalingLevel(level: number): void {
    this.level = level;
  }
}

let engine: ScaledEngine;
let scene: Scene;
let clock: number;
let resolution: AdaptiveResolution;
const { checkMs, floor } = OFFICE_RESOLUTION;

beforeEach(() => {
  clock = 0;
  engine = new ScaledEngine();
  scene = new Scene(engine);
  new FreeCamera('camera', Vector3.Zero(), scene);
  resolution = new AdaptiveResolution({ scene, now: () => clock });
});
afterEach(() => {
  resolution.dispose();
  engine.dispose();
});

/** Draws `count` frames one after another at `fps`. */
function drawFrames(count: number, fps: number): void {
  for (let i = 0; i < count; i++) {
    clock += 1000 / fps;
    scene.render();
  }
}

/** The level after each of `checks` judgements, the frame rate depending on the level drawn at. */
function levels(checks: number, fpsAt: (level: number) => number): number[] {
  const seen: number[] = [];
  for (let i = 0; i < checks; i++) {
    // One frame to start the measure at this level, then just enough for one judgement.
    scene.render();
    const fps = fpsAt(engine.getHardwareScalingLevel());
    drawFrames(Math.max(MEASURED_FRAMES, Math.ceil((checkMs * fps) / 1000) + 1), fps);
    seen.push(engine.getHardwareScalingLevel());
  }
  return seen;
}

/** A machine whose frame rate goes with the pixels drawn, capped at the display's 60. */
const pixelBound = (fullResolutionFps: number) => (level: number) => Math.min(60, fullResolutionFps * level ** 2);

describe('adaptive resolution', () => {
  it.each([
    ['keeps full resolution where the floor is met', () => 60, [1, 1, 1]],
    ['coarsens step by step down to the coarsest level', () => 9, [1.25, 1.5, 1.75, 2, 2, 2]],
    ['stops where the floor is reached', (level: number) => (level >= 1.5 ? 31 : 20), [1.25, 1.5, 1.5, 1.5]],
    ['settles at the finest level that keeps the floor', pixelBound(15), [1.25, 1.5, 1.5, 1.5]],
  ])('%s', (_, fpsAt, expected) => {
    resolution.restart();
    expect(levels(expected.length, fpsAt)).toEqual(expected);
  });

  it('steps back up to full resolution once frames come fast again (after a slow start)', () => {
    resolution.restart();
    expect(levels(4, () => 9)).toEqual([1.25, 1.5, 1.75, 2]);
    // Shaders compiled, the machine keeps up: back to full resolution, one step per two fast judgements.
    expect(levels(9, pixelBound(45))).toEqual([2, 1.75, 1.75, 1.5, 1.5, 1.25, 1.25, 1, 1]);
  });

  it('takes a finer level only when two judgements in a row find it affordable, so a passing lull changes nothing', () => {
    resolution.restart();
    levels(2, () => 9);
    expect(engine.getHardwareScalingLevel()).toBe(1.5);
    // Fast, slow-ish (at the floor but no room for more pixels), fast again: never two in a row.
    const rates = [60, 31, 60, 31, 60];
    expect(rates.map((fps) => levels(1, () => fps)[0])).toEqual([1.5, 1.5, 1.5, 1.5, 1.5]);
    expect(levels(1, () => 60)).toEqual([1.25]);
  });

  it('takes a still spell between frames for no slow frame', () => {
    resolution.restart();
    // Short bursts of fast frames, each after the office stood still for seconds.
    for (let burst = 0; burst < 40; burst++) {
      clock += 5000;
      drawFrames(12, 60);
    }
    expect(engine.getHardwareScalingLevel()).toBe(1);
    // The same bursts of slow frames: judged slow although each burst is short.
    resolution.restart();
    for (let burst = 0; burst < 15; burst++) {
      clock += 5000;
      drawFrames(3, 10);
    }
    expect(engine.getHardwareScalingLevel()).toBe(1.25);
  });

  it('judges nothing before it has measured enough frames', () => {
    resolution.restart();
    // Slow frames, but fewer than a judgement needs: each is just under the gap that ends a run.
    const frameMs = RUN_GAP_MS - 1;
    for (let i = 0; i < MEASURED_FRAMES - 1; i++) {
      clock += frameMs;
      scene.render();
    }
    expect(engine.getHardwareScalingLevel()).toBe(1);
    clock += frameMs;
    scene.render();
    clock += frameMs;
    scene.render();
    expect(engine.getHardwareScalingLevel()).toBe(1.25);
    expect(frameMs * (MEASURED_FRAMES + 1)).toBeGreaterThan(checkMs);
    expect(1000 / frameMs).toBeLessThan(floor);
  });

  it('draws at full resolution while held, then adapts on from where it was', () => {
    resolution.restart();
    levels(2, () => 9);
    const release = resolution.holdFullResolution();
    expect(levels(3, () => 9)).toEqual([1, 1, 1]);
    release();
    release();
    expect(engine.getHardwareScalingLevel()).toBe(1.5);
    expect(levels(1, () => 9)).toEqual([1.75]);
  });

  it('starts again from full resolution on restart (the window changed size)', () => {
    resolution.restart();
    levels(4, () => 9);
    resolution.restart();
    expect(engine.getHardwareScalingLevel()).toBe(1);
    expect(levels(1, () => 60)).toEqual([1]);
  });
});
