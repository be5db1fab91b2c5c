// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { builtinWorkerDefinitions } from '../../core/roster/builtin-workers';
import { MemoryStore, Settings, SettingsKeys } from '../../core/settings';
import type { DecorEntry } from '../../core/studio/studio-layout';
import { nullOffice } from '../../test-support/null-office';
import { saveLayout } from './layout-save';
import { applySavedLayout } from './saved-layout';
import { StudioAssets } from './studio-assets';
import { ensureStationGroup } from './station-groups';

/** One start of the office on a shared store: scene, desks, workers, and the saved layout applied. */
function startOffice(settings: Settings) {
  const { scene, workers, workstations } = nullOffice(settings);
  const restored: [string, DecorEntry][] = [];
  applySavedLayout({ scene, workers, workstations, settings, restoreDecor: (id, entry) => restored.push([id, entry]) });
  return { scene, workers, workstations, restored, assets: new StudioAssets({ scene }) };
}

const transform = (x: number, turn = 0, size = 1) => ({ position: [x, 0, 2], rotation: [0, turn, 0], scaling: [size, size, size] });

describe('studio layout', () => {
  it('applies a stored layout at start, skipping workers, desks and entries that do not exist or do not parse', () => {
    const settings = new Settings(new MemoryStore());
    settings.writeJson(SettingsKeys.studioLayout, {
      'worker:alex': transform(4, 0.5, 1.5),
      'worker:gone-worker': transform(9),
      'station:research-desk': { ...transform(-1), interaction: [-5, 0.03, 6] },
      'station:gone-desk': { ...transform(3), interaction: [1, 0, 1] },
      'worker:maya': { position: [1, 2], rotation: [0, 0, 0], scaling: [1, 1, 1] },
      'asset:plant-7': { ...transform(2), kind: 'plant', title: 'Plant' },
      'asset:import-8': { ...transform(2), kind: 'import', title: 'Chair.glb' },
      nonsense: 5,
    });
    const office = startOffice(settings);
    const alex = office.workers.getById('alex')!.figure.root;
    expect(alex.position.asArray()).toEqual([4, 0, 2]);
    expect(alex.rotation.y).toBe(0.5);
    expect(alex.scaling.x).toBe(1.5);
    // Maya's entry has two numbers for a position: she stays where she starts.
    expect(office.workers.getById('maya')!.figure.root.position.asArray()).toEqual(Object.values(builtinWorkerDefinitions()[0].startPosition));
    const group = office.scene.getTransformNodeByName('studio-root-research-desk')!;
    expect(group.position.x).toBe(-1);
    expect(office.scene.getMeshByName('debug-research-desk')!.position.asArray()).toEqual([-5, 0.03, 6]);
    expect(office.workstations.getById('research-desk')!.interactionPoint).toEqual({ x: -5, y: 0.03, z: 6 });
    // A model saved without the key of its bytes cannot be built again.
    expect(office.restored.map(([id]) => id)).toEqual(['plant-7']);
  });

  it('saves desk offsets with the unchanged interaction point, keeps entries of things gone, and a restart finds the same placements', () => {
    const settings = new Settings(new MemoryStore());
    settings.writeJson(SettingsKeys.studioLayout, { 'worker:gone-worker': transform(9), 'asset:old-lamp': { ...transform(1), kind: 'lamp', title: 'Lamp' } });
    const first = startOffice(settings);
    const marker = first.scene.getMeshByName('debug-developer-desk')!;
    const markerBefore = marker.position.asArray();
    const group = ensureStationGroup(first.scene, 'developer-desk')!;
    const built = group.position.clone();
    // The desk's meshes joined the group without moving.
    expect(first.scene.getMeshByName('developer-desk')!.getAbsolutePosition().x).toBeCloseTo(built.x, 5);
    group.position.x += 2;
    first.workers.getById('sam')!.figure.root.position.set(-2, 0, 3);
    first.assets.placeLibrary('sofa', group.position.clone(), 'sofa-1');

    saveLayout({ ...first, settings });
    const saved = settings.readJson<Record<string, { position: number[]; interaction?: number[]; kind?: string }>>(SettingsKeys.studioLayout, {});
    expect(saved['station:developer-desk'].position[0]).toBeCloseTo(built.x + 2, 5);
    expect(saved['station:developer-desk'].interaction).toEqual(markerBefore);
    expect(saved['worker:gone-worker']).toEqual(transform(9));
    // Decor is what stands in the office now: the lamp no longer does.
    expect(Object.keys(saved).filter((k) => k.startsWith('asset:'))).toEqual(['asset:sofa-1']);
    expect(Object.keys(saved).filter((k) => k.startsWith('worker:'))).toHaveLength(8);

    const second = startOffice(settings);
    expect(second.scene.getTransformNodeByName('studio-root-developer-desk')!.position.x).toBeCloseTo(built.x + 2, 5);
    expect(second.scene.getMeshByName('developer-desk')!.getAbsolutePosition().x).toBeCloseTo(built.x + 2, 5);
    expect(second.workers.getById('sam')!.figure.root.position.asArray()).toEqual([-2, 0, 3]);
    expect(second.workstations.getById('developer-desk')!.interactionPoint).toEqual({ x: markerBefore[0], y: markerBefore[1], z: markerBefore[2] });
    expect(second.restored).toEqual([['sofa-1', expect.objectContaining({ kind: 'sofa', title: 'Sofa' })]]);
  });
});
