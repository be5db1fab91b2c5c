import { describe, expect, it } from 'vitest';
import { MemoryStore, Settings, SettingsKeys } from '../settings';
import { boxCorners, focusRadius, gizmoSteps, nearestVertexPair, readSnapIncrement, storeSnapIncrement, type SnapField } from './snapping';
import type { Triple } from './transform';

describe('snap increments', () => {
  it.each<[SnapField, string | null, number]>([
    ['move', null, 0.5],
    ['move', '0', 0.5],
    ['move', 'abc', 0.5],
    ['move', '2', 2],
    ['move', '0.001', 0.01],
    ['rotation', '', 15],
    ['rotation', '500', 180],
    ['scale', '-3', 0.01],
  ])('%s stored as %j reads %d', (field, stored, expected) => {
    const settings = new Settings(new MemoryStore());
    const key = { move: SettingsKeys.studioSnapMove, rotation: SettingsKeys.studioSnapRotation, scale: SettingsKeys.studioSnapScale }[field];
    if (stored !== null) settings.writeText(key, stored);
    expect(readSnapIncrement(settings, field)).toBe(expected);
  });

  it.each<[SnapField, string, number | undefined]>([
    ['rotation', '0', 1],
    ['rotation', '500', 180],
    ['move', '0.001', 0.01],
    ['scale', '12', 10],
    ['move', 'abc', undefined],
    ['move', '', undefined],
    ['move', 'Infinity', undefined],
  ])('typing %s = %j stores %s', (field, typed, expected) => {
    const settings = new Settings(new MemoryStore());
    expect(storeSnapIncrement(settings, field, typed)).toBe(expected);
    expect(readSnapIncrement(settings, field)).toBe(expected ?? { move: 0.5, rotation: 15, scale: 0.1 }[field]);
  });

  it('gives the gizmos their steps, rotation in radians, and none with snapping off', () => {
    expect(gizmoSteps({ move: 0.5, rotation: 15, scale: 0.1 }, true)).toEqual({ position: 0.5, rotation: Math.PI / 12, scale: 0.1 });
    expect(gizmoSteps({ move: 0.5, rotation: 15, scale: 0.1 }, false)).toEqual({ position: 0, rotation: 0, scale: 0 });
  });
});

describe('vertex snap', () => {
  const cube = (x: number, z = 0): Triple[] => boxCorners([x, 0, z], [x + 1, 1, z + 1]);

  it('has eight distinct corners per box', () => {
    expect(new Set(cube(0).map((c) => c.join())).size).toBe(8);
  });

  it.each<[string, Triple[], Triple | undefined]>([
    ['a neighbour 0.3 to the right: the faces meet', cube(1.3), [0.3, 0, 0]],
    ['a neighbour beyond reach', cube(1.9), undefined],
    ['a neighbour exactly at reach (0.8) is not taken', cube(1.8), undefined],
    ['the nearer of two neighbours', [...cube(1.6), ...cube(-1.2)], [-0.2, 0, 0]],
  ])('%s', (_, targets, offset) => {
    const pair = nearestVertexPair(cube(0), targets);
    if (!offset) return expect(pair).toBeUndefined();
    pair!.offset.forEach((v, i) => expect(v).toBeCloseTo(offset[i], 9));
  });

  it('takes the first pair found when two are equally near', () => {
    const pair = nearestVertexPair([[0, 0, 0]], [[0.5, 0, 0], [-0.5, 0, 0]]);
    expect(pair?.target).toEqual([0.5, 0, 0]);
  });
});

describe('focus distance', () => {
  it.each<[number, number | null, number | null, number]>([
    [1, null, null, 2.5],
    [4, null, null, 5.4],
    [4, 6, null, 6],
    [40, null, 30, 30],
    [0, null, null, 2.5],
  ])('diagonal %d with limits %s..%s gives %d', (diagonal, lower, upper, radius) => {
    expect(focusRadius(diagonal, lower, upper)).toBeCloseTo(radius, 9);
  });
});
