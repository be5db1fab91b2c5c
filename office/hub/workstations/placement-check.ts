import { onOfficeFloor } from '../../core/workstations/room-extent';
import type { Vec3, WorkstationRecord } from '../../core/types';

/** Half the footprint a desk or table takes on the floor, with a little room to pass between. */
const HALF_WIDTH = 1.75;
const HALF_DEPTH = 1.2;

const overlaps = (a: Vec3, b: Vec3) => Math.abs(a.x - b.x) < 2 * HALF_WIDTH && Math.abs(a.z - b.z) < 2 * HALF_DEPTH;

/**
 * What "Test placement" checks, against the office as it will be: the id is
 * free, the desk at the next office position keeps clear of every other
 * desk, and that place (and its interaction point) is office floor, which
 * the room grows to hold. Undefined when all is well, else why not.
 */
export function placementProblem(
  id: string,
  place: { position: Vec3; interactionPoint: Vec3 },
  workstations: readonly WorkstationRecord[],
): string | undefined {
  if (workstations.some((w) => w.id === id)) return 'That workstation ID already exists';
  if (place.position.y !== 0 || !onOfficeFloor(place.position) || !onOfficeFloor(place.interactionPoint)) {
    return 'The next office position lies beyond the office floor; remove a workstation to make room.';
  }
  const inTheWay = workstations.find((w) => overlaps(w.position, place.position));
  if (inTheWay) return `The next office position overlaps “${inTheWay.name}”; move it in the studio first.`;
  return undefined;
}
