import { SettingsKeys, type Settings } from '../settings';
import type { Triple } from './transform';

export type SnapField = 'move' | 'rotation' | 'scale';

interface SnapRule {
  key: string;
  fallback: number;
  min: number;
  max: number;
}

export const SNAP_RULES: Record<SnapField, SnapRule> = {
  move: { key: SettingsKeys.studioSnapMove, fallback: 0.5, min: 0.01, max: 100 },
  rotation: { key: SettingsKeys.studioSnapRotation, fallback: 15, min: 1, max: 180 },
  scale: { key: SettingsKeys.studioSnapScale, fallback: 0.1, min: 0.01, max: 10 },
};

export type SnapIncrements = Record<SnapField, number>;

/** A stored increment; a missing, zero or unreadable value gives the default. */
export function readSnapIncrement(settings: Settings, field: SnapField): number {
  const rule = SNAP_RULES[field];
  const value = Number(settings.readText(rule.key) ?? '');
  return Number.isFinite(value) && value !== 0 ? clampSnap(field, value) : rule.fallback;
}

export function readSnapIncrements(settings: Settings): SnapIncrements {
  return { move: readSnapIncrement(settings, 'move'), rotation: readSnapIncrement(settings, 'rotation'), scale: readSnapIncrement(settings, 'scale') };
}

export function clampSnap(field: SnapField, value: number): number {
  const { min, max } = SNAP_RULES[field];
  return Math.min(max, Math.max(min, value));
}

/** A typed increment: not a finite number is ignored (undefined), anything else clamped and stored. */
export function storeSnapIncrement(settings: Settings, field: SnapField, typed: string): number | undefined {
  const value = typed.trim() === '' ? NaN : Number(typed);
  if (!Number.isFinite(value)) return undefined;
  const clamped = clampSnap(field, value);
  settings.writeText(SNAP_RULES[field].key, String(clamped));
  return clamped;
}

/** The gizmo steps: position and scale in units, rotation in radians; all 0 (free) with snapping off. */
export function gizmoSteps(increments: SnapIncrements, snapOn: boolean): { position: number; rotation: number; scale: number } {
  if (!snapOn) return { position: 0, rotation: 0, scale: 0 };
  return { position: increments.move, rotation: (increments.rotation * Math.PI) / 180, scale: increments.scale };
}

/** The eight corners of a box given its two extreme corners. */
export function boxCorners(min: Triple, max: Triple): Triple[] {
  const corners: Triple[] = [];
  for (const x of [min[0], max[0]]) for (const y of [min[1], max[1]]) for (const z of [min[2], max[2]]) corners.push([x, y, z]);
  return corners;
}

export const VERTEX_SNAP_DISTANCE = 0.8;

/**
 * The closest pair of a selection corner and a corner of another object,
 * closer than `reach`; the first pair found wins a tie. The offset moves the
 * selection so the two meet.
 */
export function nearestVertexPair(
  sources: readonly Triple[],
  targets: readonly Triple[],
  reach = VERTEX_SNAP_DISTANCE,
): { source: Triple; target: Triple; offset: Triple } | undefined {
  let best: { source: Triple; target: Triple; distance: number } | undefined;
  for (const source of sources) {
    for (const target of targets) {
      const distance = Math.hypot(target[0] - source[0], target[1] - source[1], target[2] - source[2]);
      if (distance < reach && (!best || distance < best.distance)) best = { source, target, distance };
    }
  }
  if (!best) return undefined;
  const { source, target } = best;
  return { source, target, offset: [target[0] - source[0], target[1] - source[1], target[2] - source[2]] };
}

/** How far the camera stands from a focused selection: 1.35 box diagonals, at least 2.5, within the camera's limits. */
export function focusRadius(diagonal: number, lower: number | null | undefined, upper: number | null | undefined): number {
  const wanted = Math.max(2.5, 1.35 * diagonal);
  const low = lower ?? 1;
  return Math.min(upper ?? Infinity, Math.max(low, wanted));
}
