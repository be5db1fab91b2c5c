// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { CAPABILITIES } from '@tellaro/protocol/capabilities';
import { BUILTIN_WORKER_IDS } from '../roster/builtin-workers';
import { LaneProfileTable } from './lane-profile-table';
import { Settings } from '../settings';

const settings = new Settings(localStorage);

describe('built-in lane profiles', () => {
  const table = new LaneProfileTable({ settings });

  it('has one lane per built-in worker, each naming only known capabilities', () => {
    expect(table.getAll().map((p) => p.id)).toEqual([...BUILTIN_WORKER_IDS]);
    const known = new Set<string>(CAPABILITIES);
    for (const profile of table.getAll()) {
      const named = [
        ...profile.actions.flatMap((a) => a.requiredCapabilities),
        ...profile.skills.flatMap((s) => s.capabilities),
        ...profile.tools.flatMap((t) => t.capabilities),
      ];
      expect(named.filter((c) => !known.has(c)), profile.id).toEqual([]);
    }
  });

  it('offers quick templates only on the research and communications actions', () => {
    const withPresets = table
      .getAll()
      .flatMap((p) => p.actions.filter((a) => a.presets?.length).map((a) => `${p.id}:${a.id}:${a.presets!.length}`));
    expect(withPresets).toEqual([
      'maya:research.topic:3',
      'maya:research.compare:3',
      'maya:research.summarize:2',
      'maya:research.report:2',
      'sam:content.email:4',
      'sam:content.announcement:4',
      'sam:content.reply:4',
      'sam:content.summarize:3',
    ]);
  });
});

describe('derived lane profiles', () => {
  beforeEach(() => localStorage.clear());

  it('copies the stored source lane with the worker identity, its role caption and purpose', () => {
    localStorage.setItem('quorvane.custom-profile.pixel', JSON.stringify({ sourceId: 'lena', purpose: 'Makes icons' }));
    const table = new LaneProfileTable({ settings });
    table.hydrateMissing([{ id: 'pixel', name: 'Pixel', role: 'developer' }]);
    const lena = table.get('lena')!;
    const pixel = table.get('pixel')!;
    expect(pixel).toMatchObject({
      id: 'pixel',
      name: 'Pixel',
      role: 'Development Lane',
      description: 'Makes icons',
      taskType: 'design',
      defaultWorkstationId: 'design-desk',
    });
    expect(pixel.actions).toEqual(lena.actions);
    expect(pixel.skills).toEqual(lena.skills);
    expect(pixel.tools).toEqual(lena.tools);
  });

  it('falls back to the role lane and the default purpose, and stays independent of its source', () => {
    const table = new LaneProfileTable({ settings });
    table.hydrateMissing([{ id: 'devon', name: 'Devon', role: 'developer' }]);
    const devon = table.get('devon')!;
    expect(devon.description).toBe('Custom office operator');
    expect(devon.actions.map((a) => a.id)).toEqual(table.get('alex')!.actions.map((a) => a.id));

    devon.defaultWorkstationId = 'content-desk';
    devon.actions[0].requiredCapabilities.push('email.send');
    expect(table.get('alex')!.defaultWorkstationId).toBe('developer-desk');
    expect(table.get('alex')!.actions[0].requiredCapabilities).toEqual(['code.write']);
  });

  it('skips workers that already have a lane or whose source cannot be found, and reads bad records as empty', () => {
    localStorage.setItem('quorvane.custom-profile.ghost', '{not json');
    const table = new LaneProfileTable({ settings });
    table.hydrateMissing([
      { id: 'maya', name: 'Someone else', role: 'developer' },
      { id: 'ghost', name: 'Ghost', role: 'manager' },
      { id: 'scribe', name: 'Scribe', role: 'content' },
    ]);
    expect(table.get('maya')!.name).toBe('Maya');
    expect(table.has('ghost')).toBe(false);
    expect(table.get('scribe')!.taskType).toBe('content');
  });

  it('moves a default workstation from every lane to the chosen one', () => {
    const table = new LaneProfileTable({ settings });
    table.assignDefaultWorkstation('developer-desk', 'sam');
    expect(table.get('alex')!.defaultWorkstationId).toBeUndefined();
    expect(table.findByDefaultWorkstation('developer-desk')!.id).toBe('sam');
  });
});
