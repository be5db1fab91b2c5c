import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { afterEach, describe, expect, it } from 'vitest';
import { createOfficeScene, type OfficeScene } from '../world/scene-factory';
import { OverlayProjector, type OverlayPoint } from './overlay-projection';

/** A canvas shown at 1280 × 720 CSS pixels, drawn `level` times coarser. */
class ScaledEngine extends NullEngine {
  constructor(private readonly level: number) {
    super({ renderWidth: 1280 / level, renderHeight: 720 / level, textureSize: 256, deterministicLockstep: false, lockstepMaxSteps: 1 });
  }
  override getHardwareScalingLevel(): number {
    return this.level;
  }
}

const scenes: OfficeScene[] = [];
afterEach(() => scenes.splice(0).forEach((s) => s.engine.dispose()));

function projected(level: number, point: [number, number, number]): OverlayPoint {
  const office = createOfficeScene(new ScaledEngine(level));
  scenes.push(office);
  office.scene.render();
  const projector = new OverlayProjector(office.scene);
  expect(projector.update()).toBe(true);
  return projector.project(...point, { x: 0, y: 0, inFront: false });
}

describe('overlay projection', () => {
  it('places a point at the same page position whatever resolution the canvas is drawn at', () => {
    const full = projected(1, [-6, 1.8, -3.7]);
    const coarse = projected(2, [-6, 1.8, -3.7]);
    expect(full.inFront).toBe(true);
    expect(coarse.x).toBeCloseTo(full.x, 3);
    expect(coarse.y).toBeCloseTo(full.y, 3);
    // The research desk's label (x = -6, near row) sits left of the centre and below the middle.
    expect(full.x).toBeLessThan(640);
    expect(full.y).toBeGreaterThan(360);
  });

  it('tells a point behind the camera', () => {
    // The start camera stands at about (0, 10.95, -18.22) looking at the room: behind it lies -z.
    expect(projected(1, [0, 11, -40]).inFront).toBe(false);
  });
});
