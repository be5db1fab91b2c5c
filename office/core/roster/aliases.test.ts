import { describe, expect, it } from 'vitest';
import { normaliseAliases } from './aliases';
import { nextWorkerPosition } from './placement';

describe('normaliseAliases', () => {
  it.each([
    ['alex', ['  @Dev-Lead  ', 'dev_lead', 'DEV-LEAD', 'alex'], ['dev-lead', 'devlead']],
    ['maya', ['@@Maya', '', '   ', '@', 'Ré$earch!'], ['rearch']],
    ['sam', ['x1', 'X1', ' x1 '], ['x1']],
  ])('%s: %j -> %j', (workerId, entries, expected) => {
    expect(normaliseAliases(workerId, entries)).toEqual(expected);
  });

  it('keeps the first twelve distinct aliases', () => {
    const thirteen = Array.from({ length: 13 }, (_, i) => `alias-${i + 1}`);
    expect(normaliseAliases('alex', thirteen)).toEqual(thirteen.slice(0, 12));
  });

  it('counts only surviving aliases towards the twelve', () => {
    const entries = ['alex', 'a', 'A', ...Array.from({ length: 12 }, (_, i) => `b${i}`)];
    expect(normaliseAliases('alex', entries)).toEqual(['a', ...Array.from({ length: 11 }, (_, i) => `b${i}`)]);
  });
});

describe('nextWorkerPosition', () => {
  it.each([
    [7, { x: 0, y: 1, z: 6.5 }],
    [8, { x: 3, y: 1, z: 6.5 }],
    [9, { x: 6, y: 1, z: 6.5 }],
    [10, { x: -6, y: 1, z: 9 }],
    [12, { x: 0, y: 1, z: 9 }],
    [0, { x: -6, y: 1, z: 4 }],
  ])('after %i workers -> %j', (n, expected) => {
    expect(nextWorkerPosition(n)).toEqual(expected);
  });
});
