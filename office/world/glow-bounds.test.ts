import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { FreeCamera } from '@babylonjs/core/Cameras/freeCamera';
import { Viewport } from '@babylonjs/core/Maths/math.viewport';
import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { possibleCovers, screenBoundsOf } from './glow-bounds';

let engine: NullEngine;
let scene: Scene;
const viewport = { x: 0, y: 0, width: 1440, height: 900 };

beforeEach(() => {
  engine = new NullEngine({ renderWidth: 1440, renderHeight: 900, textureSize: 256, deterministicLockstep: false, lockstepMaxSteps: 1 });
  scene = new Scene(engine);
  const camera = new FreeCamera('camera', new Vector3(0, 2, -10), scene);
  camera.setTarget(Vector3.Zero());
});
afterEach(() => engine.dispose());

function boxAt(position: Vector3, size = 1) {
  const box = CreateBox('box', { size }, scene);
  box.position.copyFrom(position);
  box.computeWorldMatrix(true);
  return box;
}

function transform() {
  scene.updateTransformMatrix(true);
  return scene.getTransformMatrix();
}

describe('screenBoundsOf', () => {
  it('covers every projected corner of the meshes, grown by the margin', () => {
    const meshes = [boxAt(new Vector3(-1, 0, 0)), boxAt(new Vector3(1.5, 1, 2), 0.5)];
    const rect = screenBoundsOf(meshes, transform(), viewport, 20)!;
    // Project gives y from the top; the rectangle counts from the bottom like a scissor box.
    const corners = meshes
      .flatMap((mesh) => mesh.getBoundingInfo().boundingBox.vectorsWorld)
      .map((c) => Vector3.Project(c, Matrix.Identity(), scene.getTransformMatrix(), new Viewport(0, 0, viewport.width, viewport.height)))
      .map((p) => ({ x: p.x, y: viewport.height - p.y }));
    const xs = corners.map((c) => c.x);
    const ys = corners.map((c) => c.y);
    expect(rect.x).toBeCloseTo(Math.floor(Math.min(...xs) - 20), 0);
    expect(rect.y).toBeCloseTo(Math.floor(Math.min(...ys) - 20), 0);
    expect(rect.x + rect.width).toBeCloseTo(Math.ceil(Math.max(...xs) + 20), 0);
    expect(rect.y + rect.height).toBeCloseTo(Math.ceil(Math.max(...ys) + 20), 0);
    // Far smaller than the screen: the point of clipping the glow pass to it.
    expect(rect.width * rect.height).toBeLessThan((viewport.width * viewport.height) / 4);
  });

  it('clips to the viewport, is empty off screen, and gives up behind the camera', () => {
    const atEdge = screenBoundsOf([boxAt(new Vector3(-7, 0, 0))], transform(), viewport, 64)!;
    expect(atEdge.x).toBe(0);
    expect(atEdge.width).toBeGreaterThan(0);

    const offScreen = screenBoundsOf([boxAt(new Vector3(40, 0, 0))], transform(), viewport, 64)!;
    expect(offScreen.width * offScreen.height).toBe(0);

    // Straddling the camera plane, the projection is unbounded: the caller must not clip.
    expect(screenBoundsOf([boxAt(new Vector3(0, 2, -10), 2)], transform(), viewport, 64)).toBeNull();
    expect(screenBoundsOf([], transform(), viewport, 64)).toBeNull();
  });
});

describe('possibleCovers', () => {
  // The camera stands at (0, 2, -10) looking at the origin, where the glowing box is.
  it.each([
    ['a box between the camera and the glowing one', new Vector3(0, 1, -4), 1, true],
    ['a wide box that straddles the glowing one in depth', new Vector3(0, 0, 0.5), 4, true],
    ['a box behind the glowing one', new Vector3(0, 0, 5), 1, false],
    ['a box nearer but beside it on screen', new Vector3(-5, 0, -3), 1, false],
    ['a box reaching behind the camera', new Vector3(0, 2, -10), 2, true],
  ])('%s: %s', (_name, position, size, covers) => {
    const glowing = boxAt(Vector3.Zero());
    const other = boxAt(position, size);
    const viewProjection = transform();
    const found = possibleCovers([glowing], [glowing, other], scene.getViewMatrix(), viewProjection, viewport);
    expect(found).toEqual(covers ? [other] : []);
  });

  it('counts everything as a cover while the glowing meshes reach behind the camera', () => {
    const glowing = boxAt(new Vector3(0, 2, -10), 2);
    const behind = boxAt(new Vector3(0, 0, 8));
    const viewProjection = transform();
    expect(possibleCovers([glowing], [behind], scene.getViewMatrix(), viewProjection, viewport)).toEqual([behind]);
  });
});
