import type { Vec3 } from '../types';

/**
 * Where a workstation added after `existingCount` others goes: rows of three
 * desks 6 apart, each further row 3 farther along +z, with the interaction
 * point 1.7 in front of the desk.
 */
export function nextWorkstationPosition(existingCount: number): { position: Vec3; interactionPoint: Vec3 } {
  const x = -6 + 6 * (existingCount % 3);
  const z = 7 + 3 * Math.floor(existingCount / 3);
  return { position: { x, y: 0, z }, interactionPoint: { x, y: 0, z: z - 1.7 } };
}
