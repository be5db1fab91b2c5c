import type { Vec3 } from '../types';

/** Start position of a worker added after `registeredCount` others: rows of five, 3 apart. */
export function nextWorkerPosition(registeredCount: number): Vec3 {
  return {
    x: -6 + 3 * (registeredCount % 5),
    y: 1,
    z: 4 + 2.5 * Math.floor(registeredCount / 5),
  };
}
