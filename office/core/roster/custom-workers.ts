import { SettingsKeys, type Settings } from '../settings';
import type { Vec3, WorkerDefinition } from '../types';
import { isBuiltinWorkerId } from './builtin-workers';

/**
 * Stored custom workers. All or nothing: one element that cannot be rebuilt
 * means none are loaded, so a half-read roster never shows.
 */
export function loadCustomWorkers(settings: Settings): WorkerDefinition[] {
  const text = settings.readText(SettingsKeys.customWorkers);
  if (text === null) return [];
  try {
    const stored = JSON.parse(text);
    if (!Array.isArray(stored)) return [];
    return stored.map(rebuildDefinition);
  } catch {
    return [];
  }
}

function rebuildDefinition(value: unknown): WorkerDefinition {
  if (!value || typeof value !== 'object') throw new Error('not a worker definition');
  const v = value as Record<string, unknown>;
  if (typeof v.id !== 'string' || !v.id) throw new Error('worker definition without id');
  return {
    id: v.id,
    name: typeof v.name === 'string' ? v.name : v.id,
    role: typeof v.role === 'string' ? v.role : 'project',
    status: 'idle',
    capabilities: Array.isArray(v.capabilities) ? v.capabilities.map(String) : [],
    color: normaliseStoredColor(v.color),
    startPosition: rebuildPoint(v.startPosition),
  };
}

function rebuildPoint(value: unknown): Vec3 {
  const p = value as Record<string, unknown> | null;
  const coords = [p?.x, p?.y, p?.z].map(Number);
  if (!p || coords.some((c) => !Number.isFinite(c))) throw new Error('unreadable start position');
  return { x: coords[0], y: coords[1], z: coords[2] };
}

/** A colour not of the form #RRGGBB draws the figure black. */
export function normaliseStoredColor(value: unknown): string {
  const text = typeof value === 'string' ? value : '';
  return /^#[0-9a-fA-F]{6}$/.test(text) ? text.toUpperCase() : '#000000';
}

/** Rewrites the stored list: every registered definition that is not built in, in order. */
export function saveCustomWorkers(settings: Settings, definitions: readonly WorkerDefinition[]): void {
  settings.writeJson(
    SettingsKeys.customWorkers,
    definitions
      .filter((d) => !isBuiltinWorkerId(d.id))
      .map((d) => ({
        id: d.id,
        name: d.name,
        role: d.role,
        status: d.status,
        capabilities: [...d.capabilities],
        color: normaliseStoredColor(d.color),
        startPosition: { x: d.startPosition.x, y: d.startPosition.y, z: d.startPosition.z },
      })),
  );
}
