// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import type { ManagedOfficeState } from '@tellaro/protocol/office-commands';
import { officeFixture } from '../../test-support/office-fixture';
import { LaneProfileTable } from '../lanes/lane-profile-table';
import { SettingsKeys } from '../settings';
import type { WorkstationRecord } from '../types';
import { ManagedStateSync, type StateAnswer } from './managed-state-sync';

type Answer = StateAnswer & { etag?: string };
const reply = (state: unknown, etag?: string): Answer => ({ ok: true, json: async () => state, etag });

const state = (over: Partial<ManagedOfficeState>): ManagedOfficeState => ({
  revision: 1,
  office: {},
  workstations: [],
  workers: [],
  assignments: {},
  tools: [],
  runtimes: [],
  ...over,
});

function setup() {
  localStorage.clear();
  const office = officeFixture();
  const lanes = new LaneProfileTable({ settings: office.settings });
  const answers: Array<Answer | Error> = [];
  const tagsSent: Array<string | undefined> = [];
  const built: WorkstationRecord[] = [];
  const removed: string[] = [];
  const calls = { refresh: 0, runtimes: [] as unknown[] };
  const sync = new ManagedStateSync({
    load: async (etag) => {
      tagsSent.push(etag);
      const next = answers.shift();
      if (!next) throw new Error('no answer scripted');
      if (next instanceof Error) throw next;
      return next;
    },
    workers: office.workers,
    lanes,
    workstations: office.workstations,
    settings: office.settings,
    bus: office.bus,
    onWorkstationCreated: (record) => built.push(record),
    onWorkstationRemoved: (record) => removed.push(record.id),
    refresh: () => calls.refresh++,
    onRuntimesChanged: (runtimes) => calls.runtimes.push(runtimes),
  });
  const toasts = () => office.events('NOTIFY').map((n) => n.message);
  return { office, lanes, sync, answers, tagsSent, built, removed, calls, toasts };
}

let t: ReturnType<typeof setup>;
beforeEach(() => {
  t = setup();
});

const riley = state({
  workstations: [
    { id: 'lab-a', name: 'Lab A', type: 'research' },
    { id: 'lab-b', name: 'Lab B', type: 'research', color: '#123456', purpose: 'Reading' },
    { id: 'lab-c', name: 'Lab C', type: 'design' },
  ],
  workers: [{ id: 'riley', name: 'Riley', role: 'researcher', aliases: ['@Scout', 'scout', 'riley'], purpose: 'Finds sources' }],
  assignments: { riley: 'lab-b' },
});

describe('a managed state with a new revision is brought into the office', () => {
  it('adds workstations at the next office places in list order, and a worker with its lane and desk', async () => {
    t.answers.push(reply(riley));
    await t.sync.sync();

    expect(t.built.map((w) => [w.id, w.position, w.interactionPoint.z])).toEqual([
      ['lab-a', { x: 0, y: 0, z: 13 }, 11.3],
      ['lab-b', { x: 6, y: 0, z: 13 }, 11.3],
      ['lab-c', { x: -6, y: 0, z: 16 }, 14.3],
    ]);
    expect(t.office.workstations.getById('lab-a')).toMatchObject({ color: '#76543d', purpose: '', templateId: 'research' });
    expect(t.office.workstations.getById('lab-b')).toMatchObject({ color: '#123456', purpose: 'Reading', assignedWorkerId: 'riley' });

    const definition = t.office.workers.getDefinition('riley')!;
    expect(definition).toMatchObject({ name: 'Riley', role: 'researcher', status: 'idle', color: '#42bfa6', startPosition: { x: 0, y: 1, z: 6.5 } });
    expect(definition.capabilities).toEqual(t.office.workers.getDefinition('maya')!.capabilities);
    expect(definition.capabilities).not.toBe(t.office.workers.getDefinition('maya')!.capabilities);
    expect(t.office.workers.getAliases('riley')).toEqual(['scout']);
    expect(t.lanes.get('riley')).toMatchObject({ name: 'Riley', role: 'Research Lane', description: 'Finds sources', defaultWorkstationId: 'lab-b' });
    expect(t.office.settings.readJson(SettingsKeys.customProfile('riley'), null)).toEqual({ sourceId: 'maya', purpose: 'Finds sources' });

    expect(t.sync.officeCommandRevision).toBe(1);
    expect(t.calls.refresh).toBe(1);
    expect(t.toasts()).toEqual(['Office configuration updated by command']);
  });

  it('gives an existing worker only its name and aliases', async () => {
    t.answers.push(reply(state({ workers: [{ id: 'maya', name: '  Maya the Great  ', role: 'designer', color: '#000000', purpose: 'x', aliases: ['Lead'] }] })));
    await t.sync.sync();
    expect(t.office.worker('maya').record).toMatchObject({ name: 'Maya the Great', role: 'researcher' });
    expect(t.office.workers.getDefinition('maya')!.color).not.toBe('#000000');
    expect(t.office.workers.getAliases('maya')).toEqual(['lead']);
    expect(t.lanes.get('maya')!.description).not.toBe('x');
  });

  it('writes every office entry it is sent, skips workers of unknown roles, and defaults the purpose', async () => {
    t.answers.push(
      reply(
        state({
          office: { name: 'North', motto: 'Onwards' },
          workers: [
            { id: 'ghost', name: 'Ghost', role: 'janitor' as never },
            { id: 'kim', name: 'Kim', role: 'developer' },
          ],
        }),
      ),
    );
    await t.sync.sync();
    expect(t.office.settings.readText('quorvane.name')).toBe('North');
    expect(t.office.settings.readText('quorvane.motto')).toBe('Onwards');
    expect(t.office.workers.getById('ghost')).toBeUndefined();
    expect(t.lanes.get('kim')!.description).toBe('Managed office operator');
    expect(t.office.settings.readJson(SettingsKeys.customProfile('kim'), null)).toEqual({ sourceId: 'alex', purpose: 'Managed office operator' });
  });
});

describe('a state without what an undone plan made takes it back out of the office', () => {
  it('removes the workers and desks the sync made, puts back names, aliases and office entries it changed, and never touches what the user made', async () => {
    t.office.settings.writeText('quorvane.name', 'My office');
    t.office.workers.add({ id: 'dana', name: 'Dana', role: 'designer', status: 'idle', capabilities: [], color: '#123456', startPosition: { x: 0, y: 1, z: 0 } });
    t.office.workstations.add({ ...t.office.workstations.getById('design-desk')!, id: 'my-desk', name: 'My desk', position: { x: 9, y: 0, z: 9 } });
    t.answers.push(
      reply(
        state({
          revision: 1,
          office: { name: 'Plan office', mission: 'M' },
          workstations: [{ id: 'lab-a', name: 'Lab A', type: 'research' }],
          workers: [
            { id: 'riley', name: 'Riley', role: 'researcher' },
            { id: 'maya', name: 'Maya Prime', role: 'researcher', aliases: ['prime'] },
            { id: 'dana', name: 'Dana', role: 'designer' },
          ],
        }),
      ),
    );
    await t.sync.sync();
    expect(t.office.workers.getById('riley')).toBeDefined();
    expect(t.office.worker('maya').record.name).toBe('Maya Prime');

    // The plan is undone: the companion's state holds only the user's own worker again.
    t.answers.push(reply(state({ revision: 2, workers: [{ id: 'dana', name: 'Dana', role: 'designer' }] })));
    await t.sync.sync();
    expect(t.office.workers.getById('riley')).toBeUndefined();
    expect(t.lanes.get('riley')).toBeUndefined();
    expect(t.office.settings.readJson(SettingsKeys.customProfile('riley'), null)).toBeNull();
    expect(t.office.workstations.getById('lab-a')).toBeUndefined();
    expect(t.removed).toEqual(['lab-a']);
    expect(t.office.worker('maya').record.name).toBe('Maya');
    expect(t.office.workers.getAliases('maya')).toEqual([]);
    expect(t.office.settings.readText('quorvane.name')).toBe('My office');
    expect(t.office.settings.readText('quorvane.mission')).toBeNull();
    // Made by hand: untouched.
    expect(t.office.workers.getById('dana')).toBeDefined();
    expect(t.office.workstations.getById('my-desk')).toBeDefined();

    // After a reload the undone worker does not come back from the page's storage.
    const again = officeFixture();
    expect(again.workers.getById('riley')).toBeUndefined();
    expect(again.workstations.getById('lab-a')).toBeUndefined();
    expect(again.workers.getById('dana')).toBeDefined();
  });
});

describe('an unchanged revision changes nothing in the office', () => {
  it('renders nothing; only a changed runtime list is passed on, and not one that differs in version or folder', async () => {
    const runtime = { id: 's-1', name: 'Codex', status: 'connected' as const, version: '1', projectPath: '/a' };
    t.answers.push(reply(state({ revision: 3 }), '"a"'));
    await t.sync.sync();
    expect(t.calls.refresh).toBe(1);

    t.answers.push(
      reply(state({ revision: 3, workstations: [{ id: 'late', name: 'Late', type: 'research' }] })),
      reply(state({ revision: 3, runtimes: [runtime] })),
      reply(state({ revision: 2, runtimes: [{ ...runtime, version: '2', projectPath: '/b' }] })),
      reply(state({ revision: 3, runtimes: [{ ...runtime, status: 'disconnected' }] })),
    );
    for (let i = 0; i < 4; i++) await t.sync.sync();

    expect(t.built).toEqual([]);
    expect(t.calls.refresh).toBe(1);
    expect(t.toasts()).toHaveLength(1);
    expect(t.calls.runtimes).toEqual([[runtime], [{ ...runtime, status: 'disconnected' }]]);
    expect(t.sync.runtimeConnections).toEqual([{ ...runtime, status: 'disconnected' }]);
  });

  it('sends back the tag of the last answer, so an unchanged poll is a 304 that is not even read', async () => {
    let read = 0;
    t.answers.push(reply(state({ revision: 1 }), '"office-1-0"'), { ok: false, json: async () => (read++, {}) });
    await t.sync.sync();
    await t.sync.sync();
    expect(t.tagsSent).toEqual([undefined, '"office-1-0"']);
    expect(read).toBe(0);
    expect(t.calls.refresh).toBe(1);
  });

  it.each([
    ['the companion is unreachable', new Error('fetch failed')],
    ['the answer is not JSON', { ok: true, json: async () => JSON.parse('<html>') }],
    ['the answer is not an object', reply([1, 2])],
    ['a failure status', { ok: false, json: async () => ({}) }],
  ])('is silent when %s, and the next run still applies', async (_name, answer) => {
    t.answers.push(answer as Answer | Error, reply(state({ revision: 1 })));
    await t.sync.sync();
    expect(t.toasts()).toEqual([]);
    await t.sync.sync();
    expect(t.toasts()).toEqual(['Office configuration updated by command']);
  });
});

