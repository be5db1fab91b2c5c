/** Three numbers: a position, Euler angles in radians or a scaling. */
export type Triple = [number, number, number];

/** Where a studio target stands, how it is turned and how large it is. */
export interface Transform {
  position: Triple;
  rotation: Triple;
  scaling: Triple;
}

/** Reads and writes one node's transform; the world fills it, the history and the layout use it. */
export interface TransformPort {
  read(): Transform;
  write(transform: Transform): void;
}

export const RESET_TRANSFORM: Transform = { position: [0, 0, 0], rotation: [0, 0, 0], scaling: [1, 1, 1] };

// Gizmo drags leave float noise; a change smaller than this is no change.
const EPSILON = 1e-6;

export function sameTriple(a: Triple, b: Triple): boolean {
  return a.every((value, i) => Math.abs(value - b[i]) <= EPSILON);
}

export function sameTransform(a: Transform, b: Transform): boolean {
  return sameTriple(a.position, b.position) && sameTriple(a.rotation, b.rotation) && sameTriple(a.scaling, b.scaling);
}

export function copyTransform(t: Transform): Transform {
  return { position: [...t.position], rotation: [...t.rotation], scaling: [...t.scaling] };
}

/** A triple of finite numbers from stored or outside data, or undefined. */
export function tripleFrom(value: unknown): Triple | undefined {
  if (!Array.isArray(value) || value.length !== 3) return undefined;
  return value.every((n) => typeof n === 'number' && Number.isFinite(n)) ? (value.slice() as Triple) : undefined;
}

/** A transform from stored data, or undefined when any part is missing or not three finite numbers. */
export function transformFrom(value: unknown): Transform | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const v = value as Record<string, unknown>;
  const position = tripleFrom(v.position);
  const rotation = tripleFrom(v.rotation);
  const scaling = tripleFrom(v.scaling);
  return position && rotation && scaling ? { position, rotation, scaling } : undefined;
}
