import { SettingsKeys, type Settings, type WriteOutcome } from '../settings';
import type { Vec3 } from '../types';
import { transformFrom, tripleFrom, type Transform, type TransformPort, type Triple } from './transform';

/** A saved worker or desk placement; desks also carry their interaction point. */
export interface PlacementEntry extends Transform {
  interaction?: Triple;
}

/** A saved decor object: a library kind, or "import" with its model kept by `modelKey`. */
export interface DecorEntry extends Transform {
  kind: string;
  title: string;
  modelKey?: string;
}

export type StoredLayout = Record<string, unknown>;

/** The stored layout; missing or unreadable JSON counts as empty. */
export function readStudioLayout(settings: Settings): StoredLayout {
  const stored = settings.readJson<unknown>(SettingsKeys.studioLayout, {});
  return typeof stored === 'object' && stored !== null && !Array.isArray(stored) ? (stored as StoredLayout) : {};
}

export interface StationPlacement {
  id: string;
  group: TransformPort;
  /** The interaction point marker's position, when the desk has one. */
  marker?: { read(): Triple; write(point: Triple): void };
}

export interface LayoutSaveInput {
  workers: readonly { id: string; root: TransformPort }[];
  stations: readonly StationPlacement[];
  decor: readonly { id: string; entry: DecorEntry }[];
  /** Saved decor still being built again at start: its stored entries stay as they are. */
  pendingDecor?: ReadonlySet<string>;
  /** Makes the saved marker position the spot workers walk to. */
  setInteractionPoint(workstationId: string, point: Vec3): void;
}

/**
 * Writes every worker's and desk's placement over the stored layout, keeping
 * entries of workers and desks that no longer exist, and replaces the saved
 * decor by what stands in the office now. Says whether the store took it.
 */
export function saveStudioLayout(settings: Settings, input: LayoutSaveInput): WriteOutcome {
  const layout: StoredLayout = {};
  for (const [key, value] of Object.entries(readStudioLayout(settings))) {
    if (!key.startsWith('asset:') || input.pendingDecor?.has(key.slice('asset:'.length))) layout[key] = value;
  }
  for (const worker of input.workers) layout[`worker:${worker.id}`] = worker.root.read();
  for (const station of input.stations) {
    const entry: PlacementEntry = station.group.read();
    const point = station.marker?.read();
    if (point) {
      entry.interaction = point;
      input.setInteractionPoint(station.id, { x: point[0], y: point[1], z: point[2] });
    }
    layout[`station:${station.id}`] = entry;
  }
  for (const decor of input.decor) layout[`asset:${decor.id}`] = decor.entry;
  // The studio tells of a refusal itself, in the toast that answers the save.
  return settings.tryWriteJson(SettingsKeys.studioLayout, layout);
}

export interface LayoutApplyTargets {
  worker(id: string): TransformPort | undefined;
  station(id: string): StationPlacement | undefined;
  setInteractionPoint(workstationId: string, point: Vec3): void;
  /** Places a saved decor object again. */
  decor(id: string, entry: DecorEntry): void;
}

function decorFrom(value: unknown): DecorEntry | undefined {
  const transform = transformFrom(value);
  const v = value as Record<string, unknown>;
  if (!transform || typeof v.kind !== 'string' || !v.kind) return undefined;
  const title = typeof v.title === 'string' ? v.title : v.kind;
  const modelKey = typeof v.modelKey === 'string' ? v.modelKey : undefined;
  if (v.kind === 'import' && !modelKey) return undefined;
  return { ...transform, kind: v.kind, title, ...(modelKey ? { modelKey } : {}) };
}

/**
 * Puts every saved placement back at start. Entries whose worker, desk or
 * marker no longer exists, and entries that are not well formed, are skipped.
 */
export function applyStudioLayout(layout: StoredLayout, targets: LayoutApplyTargets): void {
  for (const [key, value] of Object.entries(layout)) {
    const colon = key.indexOf(':');
    const kind = key.slice(0, colon);
    const id = key.slice(colon + 1);
    if (colon < 0 || !id) continue;
    if (kind === 'asset') {
      const decor = decorFrom(value);
      if (decor) targets.decor(id, decor);
      continue;
    }
    const transform = transformFrom(value);
    if (!transform) continue;
    if (kind === 'worker') {
      targets.worker(id)?.write(transform);
    } else if (kind === 'station') {
      const station = targets.station(id);
      if (!station) continue;
      station.group.write(transform);
      const point = tripleFrom((value as PlacementEntry).interaction);
      if (point && station.marker) {
        station.marker.write(point);
        targets.setInteractionPoint(id, { x: point[0], y: point[1], z: point[2] });
      }
    }
  }
}
