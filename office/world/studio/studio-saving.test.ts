import { AssetContainer } from '@babylonjs/core/assetContainer';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { Scene } from '@babylonjs/core/scene';
import { describe, expect, it } from 'vitest';
import { LimitedStore } from '../../test-support/limited-store';
import { MemoryStore, Settings, SettingsKeys, type KeyValueStore } from '../../core/settings';
import { CommandHistory } from '../../core/studio/command-history';
import type { ModelStore } from '../../core/studio/model-store';
import { DeleteEdit, TransformEdit } from '../../core/studio/studio-commands';
import { RESET_TRANSFORM } from '../../core/studio/transform';
import { DEFAULT_FACE_APPEARANCE } from '../../core/types';
import { StudioAssets, type PlacedAsset } from './studio-assets';
import { LAYOUT_SAVED, LAYOUT_STORE_FULL, StudioSaving } from './studio-saving';

/** The page's model store in memory; `refusePuts` makes writes fail as a full or missing IndexedDB does. */
class MemoryModels implements ModelStore {
  readonly bytes = new Map<string, { bytes: ArrayBuffer; format: 'glb' | 'gltf' }>();
  refusePuts = false;
  async put(key: string, model: { bytes: ArrayBuffer; format: 'glb' | 'gltf' }) {
    if (this.refusePuts) throw new Error('IndexedDB is not available');
    this.bytes.set(key, model);
  }
  async get(key: string) {
    return this.bytes.get(key);
  }
  async delete(key: string) {
    this.bytes.delete(key);
  }
  async keys() {
    return [...this.bytes.keys()];
  }
}

function studio(options: { store?: KeyValueStore; history?: CommandHistory } = {}) {
  const scene = new Scene(new NullEngine());
  const settings = new Settings(options.store ?? new MemoryStore());
  const assets = new StudioAssets({ scene });
  const models = new MemoryModels();
  const toasts: [string, string][] = [];
  const restoring = new Map<string, string>();
  const history = options.history ?? new CommandHistory();
  const saving = new StudioSaving({
    scene,
    settings,
    assets,
    models,
    workers: { getAll: () => [], getById: () => undefined, getDefinition: () => undefined, getAvatar: () => undefined, getAppearance: () => ({ ...DEFAULT_FACE_APPEARANCE }) },
    workstations: { getAll: () => [], getById: () => undefined },
    restoring: () => restoring,
    notify: (message, tone) => toasts.push([message, tone]),
  });
  const importModel = (name: string): PlacedAsset => {
    const container = new AssetContainer(scene);
    container.meshes.push(CreateBox(name, {}, scene));
    return assets.placeModel(container, { name, bytes: new Uint8Array([1, 2, 3]).buffer, format: 'glb' }, `import-${name}`);
  };
  const remove = (asset: PlacedAsset) => {
    const command = new DeleteEdit({ targetId: `asset:${asset.id}`, asset: assets.removable(asset, () => {}) });
    command.apply();
    history.record(command);
  };
  const savedDecor = () => Object.keys(settings.readJson<Record<string, unknown>>(SettingsKeys.studioLayout, {})).filter((k) => k.startsWith('asset:'));
  return { scene, settings, assets, models, toasts, history, saving, importModel, remove, savedDecor, restoring };
}

describe('saving the studio layout with imported models', () => {
  it('keeps the bytes of a deleted model while an undo can bring it back, so saving it again later still works', async () => {
    const s = studio();
    const crate = s.importModel('crate.glb');
    await s.saving.save();
    expect([...s.models.bytes.keys()]).toEqual([crate.modelKey]);
    expect(crate.bytes).toBeUndefined(); // stored: the copy in memory is let go

    s.remove(crate);
    await s.saving.save();
    expect(s.savedDecor()).toEqual([]);
    s.history.undo();
    await s.saving.save();
    expect(s.savedDecor()).toEqual([`asset:${crate.id}`]);
    expect(s.models.bytes.has(crate.modelKey!)).toBe(true);
    expect(s.toasts.map(([m]) => m)).toEqual([LAYOUT_SAVED, LAYOUT_SAVED, LAYOUT_SAVED]);
  });

  it('lets the bytes go once the history forgets the deletion', async () => {
    const s = studio({ history: new CommandHistory({ limit: 1 }) });
    const crate = s.importModel('crate.glb');
    await s.saving.save();
    s.remove(crate);
    const node = { read: () => RESET_TRANSFORM, write: () => {} };
    s.history.record(new TransformEdit({ kind: 'move', targetId: 'worker:alex', node, before: RESET_TRANSFORM, after: RESET_TRANSFORM }));
    await s.saving.save();
    expect(s.models.bytes.size).toBe(0);
    expect(crate.node.isDisposed()).toBe(true);
  });

  it('leaves a model whose bytes cannot be stored out of the layout, says so, and stores it at a later save', async () => {
    const s = studio();
    const crate = s.importModel('crate.glb');
    s.models.refusePuts = true;
    await s.saving.save();
    expect(s.savedDecor()).toEqual([]);
    expect(s.toasts).toEqual([[`${LAYOUT_SAVED}, but Crate.glb could not be kept for the next start: IndexedDB is not available`, 'info']]);
    expect(crate.bytes).toBeDefined();

    s.models.refusePuts = false;
    await s.saving.save();
    expect(s.savedDecor()).toEqual([`asset:${crate.id}`]);
    expect(s.toasts.at(-1)).toEqual([LAYOUT_SAVED, 'success']);
  });

  it('keeps the entry and the bytes of a saved model that is still being built at start', async () => {
    const s = studio();
    const entry = { position: [1, 0, 1], rotation: [0, 0, 0], scaling: [1, 1, 1], kind: 'import', title: 'Chair.glb', modelKey: 'import-chair' };
    s.settings.writeJson(SettingsKeys.studioLayout, { 'asset:import-chair': entry, 'asset:plant-1': { ...entry, kind: 'plant', title: 'Plant' } });
    s.models.bytes.set('import-chair', { bytes: new ArrayBuffer(4), format: 'glb' });
    s.restoring.set('import-chair', 'import-chair');
    await s.saving.save();
    // The plant is not in the office (it was deleted before the save); the chair is only late.
    expect(s.settings.readJson<Record<string, unknown>>(SettingsKeys.studioLayout, {})).toEqual({ 'asset:import-chair': entry });
    expect(s.models.bytes.has('import-chair')).toBe(true);
  });

  it('says the layout was not saved when the page storage refuses it, and keeps the stored models', async () => {
    const store = new LimitedStore({ maxChars: 20 });
    const s = studio({ store });
    s.models.bytes.set('import-old.glb', { bytes: new ArrayBuffer(1), format: 'glb' });
    s.importModel('crate.glb');
    await s.saving.save();
    expect(s.toasts).toEqual([[LAYOUT_STORE_FULL, 'info']]);
    expect(store.values.size).toBe(0);
    // Nothing was released: the layout on record may still name the old model.
    expect(s.models.bytes.has('import-old.glb')).toBe(true);
  });
});
