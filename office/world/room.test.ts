// @vitest-environment happy-dom
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import type { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { nextWorkstationPosition } from '../core/workstations/workstation-placement';
import { BUILT_ROOM, ROOM_LIMIT, roomExtentFor } from '../core/workstations/room-extent';
import { buildRoom, fitRoom } from './room';
import { createOfficeScene, type OfficeScene } from './scene-factory';

let office: OfficeScene;
beforeEach(() => {
  office = createOfficeScene(new NullEngine({ renderWidth: 640, renderHeight: 360, textureSize: 256, deterministicLockstep: false, lockstepMaxSteps: 1 }));
  buildRoom(office.scene);
});
afterEach(() => office.engine.dispose());

/** The world-space box of a room piece, on the ground plane. */
function footprint(scene: Scene, name: string) {
  const mesh = scene.getMeshByName(name)!;
  mesh.computeWorldMatrix(true);
  const { minimumWorld: min, maximumWorld: max } = mesh.getBoundingInfo().boundingBox;
  return { minX: min.x, maxX: max.x, minZ: min.z, maxZ: max.z };
}

describe('the room grows with what stands in it', () => {
  it('holds the next office positions of added desks, floor and walls alike, with its margin', () => {
    // The default seven and three added: the tenth stands at (-6, 0, 16), far past the built floor's edge at 6.5.
    const added = [7, 8, 9].map((n) => nextWorkstationPosition(n));
    const points = added.flatMap((p) => [p.position, p.interactionPoint]);
    fitRoom(office.scene, roomExtentFor(points));
    const floor = footprint(office.scene, 'floor');
    for (const p of points) {
      expect(p.x).toBeGreaterThan(floor.minX);
      expect(p.x + 2.5).toBeLessThanOrEqual(floor.maxX + 1e-6);
      expect(p.z + 2.5).toBeLessThanOrEqual(floor.maxZ + 1e-6);
    }
    // The walls stay in their planes and run the floor's whole length.
    expect(footprint(office.scene, 'side-wall')).toMatchObject({ minZ: expect.closeTo(floor.minZ, 1), maxZ: expect.closeTo(floor.maxZ, 1) });
    expect(footprint(office.scene, 'side-wall').minX).toBeCloseTo(BUILT_ROOM.minX - 0.09, 2);
    expect(footprint(office.scene, 'back-wall')).toMatchObject({ minX: expect.closeTo(floor.minX, 1), maxX: expect.closeTo(floor.maxX, 1) });
    expect(footprint(office.scene, 'back-wall').minZ).toBeCloseTo(BUILT_ROOM.minZ - 0.09, 2);
  });

  it.each([
    ['nothing beyond the built room: as built', [{ x: 2, z: 3 }], BUILT_ROOM],
    ['a desk far out: grown, up to the limit', [{ x: 100, z: 100 }], { ...BUILT_ROOM, maxX: ROOM_LIMIT.maxX, maxZ: ROOM_LIMIT.maxZ }],
    ['never past the walls behind and beside', [{ x: -30, z: -30 }], BUILT_ROOM],
  ])('%s', (_label, points, expected) => {
    expect(roomExtentFor(points)).toEqual(expected);
  });

  it('shrinks back when what stood beyond is gone', () => {
    fitRoom(office.scene, roomExtentFor([{ x: 0, z: 20 }]));
    fitRoom(office.scene, roomExtentFor([]));
    const floor = footprint(office.scene, 'floor');
    expect(floor.maxZ).toBeCloseTo(BUILT_ROOM.maxZ + 0, 0);
    expect(floor.maxX).toBeCloseTo(BUILT_ROOM.maxX, 0);
  });
});

describe('desks that overlap where they stand', () => {
  it('never share the plane of their tops, so neither flickers through the other', async () => {
    const { defaultWorkstations } = await import('../core/workstations/default-workstations');
    const { topLift } = await import('./desk-meshes');
    const desks = defaultWorkstations().filter((w) => w.type !== 'meeting');
    const overlapping = desks.flatMap((a, i) =>
      desks.slice(i + 1).filter((b) => Math.abs(a.position.x - b.position.x) < 3.25 && Math.abs(a.position.z - b.position.z) < 1.35).map((b) => [a, b] as const),
    );
    // The design and IT desks do overlap at their built places.
    expect(overlapping.map(([a, b]) => [a.id, b.id])).toContainEqual(['design-desk', 'it-support-desk']);
    for (const [a, b] of overlapping) expect(topLift(a.id), `${a.id} and ${b.id}`).not.toBe(topLift(b.id));
    for (const desk of desks) expect(topLift(desk.id)).toBeLessThan(0.02);
  });
});
