// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { migrateOfficeName } from './name-migration';
import { Settings } from './settings';

describe('migrateOfficeName', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['Quorvane', 'Tellaro'],
    ['Quorvane Labs', 'Quorvane Labs'],
    ['quorvane', 'quorvane'],
    ['My office', 'My office'],
  ])('stored %j becomes %j', (stored, expected) => {
    localStorage.setItem('quorvane.name', stored);
    migrateOfficeName(new Settings(localStorage));
    expect(localStorage.getItem('quorvane.name')).toBe(expected);
  });

  it('writes nothing when no name is stored', () => {
    migrateOfficeName(new Settings(localStorage));
    expect(localStorage.getItem('quorvane.name')).toBeNull();
    expect(localStorage.length).toBe(0);
  });
});
