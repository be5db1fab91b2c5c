/** The room's floor on the ground plane: x from the side wall, z from the back wall. */
export interface RoomExtent {
  minX: number;
  maxX: number;
  minZ: number;
  maxZ: number;
}

/** The room as it is built: 17 × 13, the side wall at x -8.5 and the back wall at z -6.5. */
export const BUILT_ROOM: Readonly<RoomExtent> = { minX: -8.5, maxX: 8.5, minZ: -6.5, maxZ: 6.5 };
/** Floor kept around everything that stands in the room, so no desk or figure sits on the edge. */
export const ROOM_MARGIN = 2.5;
/** How far the room may grow on its open sides: a place beyond is no office floor. */
export const ROOM_LIMIT: Readonly<RoomExtent> = { minX: -8.5, maxX: 40, minZ: -6.5, maxZ: 40 };

/**
 * The room that holds every point given (desks, interaction points, figures'
 * starts) with its margin: it grows only on the open +x and +z sides, where
 * new desks are placed, never shrinks below the built room, and stops at its
 * limit.
 */
export function roomExtentFor(points: Iterable<{ x: number; z: number }>): RoomExtent {
  const extent = { ...BUILT_ROOM };
  for (const p of points) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.z)) continue;
    extent.maxX = Math.min(ROOM_LIMIT.maxX, Math.max(extent.maxX, p.x + ROOM_MARGIN));
    extent.maxZ = Math.min(ROOM_LIMIT.maxZ, Math.max(extent.maxZ, p.z + ROOM_MARGIN));
  }
  return extent;
}

/** Whether a place lies on the floor of the room as it can grow (within the limit, inside the walls). */
export function onOfficeFloor(p: { x: number; z: number }): boolean {
  return p.x > ROOM_LIMIT.minX && p.x + ROOM_MARGIN <= ROOM_LIMIT.maxX && p.z > ROOM_LIMIT.minZ && p.z + ROOM_MARGIN <= ROOM_LIMIT.maxZ;
}
