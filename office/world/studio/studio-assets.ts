import type { AssetContainer } from '@babylonjs/core/assetContainer';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
import type { RemovableAsset } from '../../core/studio/studio-commands';
import type { DecorEntry } from '../../core/studio/studio-layout';
import { buildDecor } from './decor-shapes';
import { readNode } from './node-transform';

export const ASSET_PREFIX = 'studio-asset-';

/** One decor object in the office and what it takes to save it and build it again. */
export interface PlacedAsset {
  id: string;
  node: TransformNode;
  kind: string;
  title: string;
  /** Imported models: the key of their bytes in the model store. */
  modelKey?: string;
  /** Imported models: the file, kept for a layout save until it is stored. */
  bytes?: ArrayBuffer;
  format?: 'glb' | 'gltf';
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/**
 * The decor placed in the office (`studioAssets`): library objects and
 * imported models, each under its own root node, in placement order. Ids are
 * the kind (or "import") and the time, with a counter when two fall in one
 * millisecond.
 */
export class StudioAssets {
  readonly placed = new Map<string, PlacedAsset>();
  /** Placed objects and deleted ones that an undo can still bring back. */
  private readonly held = new Map<string, PlacedAsset>();
  private readonly scene: Scene;
  private readonly now: () => number;

  constructor(options: { scene: Scene; now?: () => number }) {
    this.scene = options.scene;
    this.now = options.now ?? Date.now;
  }

  newId(prefix: string): string {
    const base = `${prefix}-${this.now()}`;
    let id = base;
    for (let n = 2; this.placed.has(id); n++) id = `${base}-${n}`;
    return id;
  }

  /** A library object at a floor point. */
  placeLibrary(kind: string, point: Vector3, id = this.newId(kind)): PlacedAsset {
    const node = new TransformNode(ASSET_PREFIX + id, this.scene);
    node.position.copyFrom(point);
    buildDecor(this.scene, kind, node);
    return this.add({ id, node, kind, title: capitalised(kind) });
  }

  /** An imported model: its top-level nodes move under a new root, and the whole container joins the scene. */
  placeModel(
    container: AssetContainer,
    file: { name: string; bytes?: ArrayBuffer; format: 'glb' | 'gltf'; modelKey?: string },
    id = this.newId('import'),
  ): PlacedAsset {
    const node = new TransformNode(ASSET_PREFIX + id, this.scene);
    container.addAllToScene();
    for (const mesh of container.meshes) if (!mesh.parent) mesh.parent = node;
    for (const t of container.transformNodes) if (!t.parent) t.parent = node;
    return this.add({ id, node, kind: 'import', title: capitalised(file.name), bytes: file.bytes, format: file.format, modelKey: file.modelKey ?? id });
  }

  private add(asset: PlacedAsset): PlacedAsset {
    this.placed.set(asset.id, asset);
    this.held.set(asset.id, asset);
    return asset;
  }

  /** The keys of every imported model that may still be saved, placed or deleted but not forgotten. */
  heldModelKeys(): Set<string> {
    return new Set([...this.held.values()].flatMap((a) => (a.modelKey ? [a.modelKey] : [])));
  }

  /** The imported models standing in the office, as a save stores them. */
  placedModels(): PlacedAsset[] {
    return [...this.placed.values()].filter((a) => a.modelKey);
  }

  byNode(name: string): PlacedAsset | undefined {
    return name.startsWith(ASSET_PREFIX) ? this.placed.get(name.slice(ASSET_PREFIX.length)) : undefined;
  }

  /** Takes an asset out of the office so that an undo can bring it back. */
  removable(asset: PlacedAsset, onChange: () => void): RemovableAsset {
    return {
      remove: () => {
        asset.node.setEnabled(false);
        this.placed.delete(asset.id);
        onChange();
      },
      restore: () => {
        asset.node.setEnabled(true);
        this.placed.set(asset.id, asset);
        onChange();
      },
      dispose: () => {
        this.held.delete(asset.id);
        asset.node.dispose(false, true);
      },
    };
  }

  /** What a layout save keeps of each placed object. */
  entries(): { id: string; entry: DecorEntry }[] {
    return [...this.placed.values()].map((a) => ({
      id: a.id,
      entry: { ...readNode(a.node), kind: a.kind, title: a.title, ...(a.modelKey ? { modelKey: a.modelKey } : {}) },
    }));
  }
}
