// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { Settings, SettingsKeys } from '../settings';
import type { WorkstationRecord } from '../types';
import { DEFAULT_WORKSTATION_IDS } from './default-workstations';
import { WorkstationRegistry } from './workstation-registry';
import { nextWorkstationPosition } from './workstation-placement';

const storedAssignments = () =>
  JSON.parse(localStorage.getItem(SettingsKeys.workstationAssignments) ?? 'null') as Record<string, string>;

function custom(id: string, over: Partial<WorkstationRecord> = {}): WorkstationRecord {
  return {
    id,
    name: id,
    type: 'development',
    position: { x: 0, y: 0, z: 13 },
    interactionPoint: { x: 0, y: 0, z: 11.3 },
    ...over,
  };
}

const settings = new Settings(localStorage);

beforeEach(() => localStorage.clear());

describe('WorkstationRegistry', () => {
  it('starts from the seven defaults in table order, Miles at the IT support desk', () => {
    const registry = new WorkstationRegistry({ settings });
    expect(registry.getAll().map((w) => w.id)).toEqual([
      'research-desk',
      'developer-desk',
      'content-desk',
      'design-desk',
      'meeting-table',
      'project-desk',
      'it-support-desk',
    ]);
    expect(registry.getById('it-support-desk')).toMatchObject({
      type: 'manager',
      position: { x: -3.4, y: 0, z: 4.2 },
      interactionPoint: { x: -3.4, y: 0, z: 2.5 },
      assignedWorkerId: 'miles',
    });
    expect(registry.getById('meeting-table')!.interactionPoint).toEqual({ x: 0, y: 0, z: 2.6 });
    expect(registry.getById('nope')).toBeUndefined();
  });

  it('keeps the list object it was given as its live list', () => {
    const list: WorkstationRecord[] = [];
    const registry = new WorkstationRegistry({ settings, list });
    registry.add(custom('annex'));
    expect(registry.getAll()).toBe(list);
    expect(list.map((w) => w.id)).toEqual(['annex']);
  });

  it('assigning a worker takes its other workstation away and stores the whole map', () => {
    const registry = new WorkstationRegistry({ settings });
    registry.assign('developer-desk', 'alex');
    registry.assign('content-desk', 'alex');

    expect(registry.getById('developer-desk')!.assignedWorkerId).toBeUndefined();
    expect(registry.getById('content-desk')!.assignedWorkerId).toBe('alex');
    expect(storedAssignments()).toEqual({
      'research-desk': '',
      'developer-desk': '',
      'content-desk': 'alex',
      'design-desk': '',
      'meeting-table': '',
      'project-desk': '',
      'it-support-desk': 'miles',
    });
  });

  it('a cleared assignment survives a restart', () => {
    new WorkstationRegistry({ settings }).assign('it-support-desk', '');
    expect(storedAssignments()['it-support-desk']).toBe('');
    expect(new WorkstationRegistry({ settings }).getById('it-support-desk')!.assignedWorkerId).toBeUndefined();
  });

  it('refuses unknown and duplicate ids with the user-facing sentence', () => {
    const registry = new WorkstationRegistry({ settings });
    expect(() => registry.assign('attic', 'alex')).toThrow('Workstation attic does not exist');
    expect(() => registry.add(custom('design-desk'))).toThrow('Workstation design-desk already exists');
    expect(registry.getAll()).toHaveLength(7);
    expect(localStorage.getItem(SettingsKeys.customWorkstations)).toBeNull();
  });

  it('stores custom workstations only, and reloads them after the defaults', () => {
    const registry = new WorkstationRegistry({ settings });
    registry.add(custom('annex', { assignedWorkerId: 'sam', color: '#112233' }));
    const stored = JSON.parse(localStorage.getItem(SettingsKeys.customWorkstations)!);
    expect(stored).toEqual([custom('annex', { assignedWorkerId: 'sam', color: '#112233' })]);
    // add leaves the assignment map alone; the custom record carries its worker
    expect(localStorage.getItem(SettingsKeys.workstationAssignments)).toBeNull();

    const reloaded = new WorkstationRegistry({ settings });
    expect(reloaded.getAll().map((w) => w.id)).toEqual([...DEFAULT_WORKSTATION_IDS, 'annex']);
    expect(reloaded.getById('annex')).toMatchObject({ assignedWorkerId: 'sam', color: '#112233' });
  });

  it('a stored assignment overrides the default and the one inside a custom record', () => {
    localStorage.setItem(SettingsKeys.customWorkstations, JSON.stringify([custom('annex', { assignedWorkerId: 'sam' })]));
    localStorage.setItem(
      SettingsKeys.workstationAssignments,
      JSON.stringify({ annex: 'lena', 'it-support-desk': 'alex', 'gone-desk': 'vera' }),
    );
    const registry = new WorkstationRegistry({ settings });
    expect(registry.getById('annex')!.assignedWorkerId).toBe('lena');
    expect(registry.getById('it-support-desk')!.assignedWorkerId).toBe('alex');
    expect(registry.getById('research-desk')!.assignedWorkerId).toBeUndefined();
  });

  it.each([
    ['unparsable custom text', '[{"id":', []],
    ['a custom id equal to a default id', JSON.stringify([custom('research-desk', { name: 'Impostor' })]), []],
    [
      'an element whose points cannot be rebuilt stops the load there',
      JSON.stringify([custom('one'), { id: 'two', position: { x: 'a' } }, custom('three')]),
      ['one'],
    ],
  ])('tolerates %s', (_label, text, extraIds) => {
    localStorage.setItem(SettingsKeys.customWorkstations, text);
    const registry = new WorkstationRegistry({ settings });
    const ids = registry.getAll().map((w) => w.id);
    expect(ids.slice(0, 7)).toEqual([...DEFAULT_WORKSTATION_IDS]);
    expect(ids.slice(7)).toEqual(extraIds);
    expect(registry.getById('research-desk')!.name).toBe('Research Desk');
  });

  it('ignores an unreadable assignment map', () => {
    localStorage.setItem(SettingsKeys.workstationAssignments, '{not json');
    expect(new WorkstationRegistry({ settings }).getById('it-support-desk')!.assignedWorkerId).toBe('miles');
  });

  it('places the first three new workstations on a row beyond the floor', () => {
    const registry = new WorkstationRegistry({ settings });
    const placed = [];
    for (const id of ['a', 'b', 'c', 'd']) {
      const spot = registry.nextPosition();
      placed.push(spot);
      registry.add(custom(id, spot));
    }
    expect(placed).toEqual([
      { position: { x: 0, y: 0, z: 13 }, interactionPoint: { x: 0, y: 0, z: 11.3 } },
      { position: { x: 6, y: 0, z: 13 }, interactionPoint: { x: 6, y: 0, z: 11.3 } },
      { position: { x: -6, y: 0, z: 16 }, interactionPoint: { x: -6, y: 0, z: 14.3 } },
      { position: { x: 0, y: 0, z: 16 }, interactionPoint: { x: 0, y: 0, z: 14.3 } },
    ]);
    expect(nextWorkstationPosition(0).position).toEqual({ x: -6, y: 0, z: 7 });
  });
});
