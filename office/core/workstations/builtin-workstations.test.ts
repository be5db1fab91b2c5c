import { describe, expect, it } from 'vitest';
import { BUILTIN_OFFICE_WORKSTATIONS } from '@tellaro/protocol/office-workstations';
import { defaultWorkstations } from './default-workstations';

describe('the built-in desks the companion checks plans against', () => {
  it('are the desks the office builds', () => {
    expect(defaultWorkstations().map(({ id, name, type }) => ({ id, name, type }))).toEqual(BUILTIN_OFFICE_WORKSTATIONS);
  });
});
