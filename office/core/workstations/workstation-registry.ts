import { SettingsKeys, type Settings } from '../settings';
import type { Vec3, WorkstationRecord } from '../types';
import { DEFAULT_WORKSTATION_IDS, defaultWorkstations } from './default-workstations';
import { nextWorkstationPosition } from './workstation-placement';

/**
 * The live list of workstations and who is assigned to each. The list object
 * is shared: the environment builder and the label projection walk it, so its
 * order is label order, and records are changed in place by their users.
 * Custom workstations and the assignment map persist in the settings store.
 */
export interface WorkstationRegistryOptions {
  settings: Settings;
  /** The list to keep live; the built-in workstations when not given. */
  list?: WorkstationRecord[];
}

export class WorkstationRegistry {
  private readonly list: WorkstationRecord[];
  private readonly settings: Settings;

  constructor(options: WorkstationRegistryOptions) {
    this.list = options.list ?? defaultWorkstations();
    this.settings = options.settings;
    this.loadCustomWorkstations();
    this.loadAssignments();
  }

  getAll(): WorkstationRecord[] {
    return this.list;
  }

  getById(id: string): WorkstationRecord | undefined {
    return this.list.find((w) => w.id === id);
  }

  /** Appends a new workstation; refuses an id already in the list. */
  add(record: WorkstationRecord): void {
    if (this.getById(record.id)) throw new Error(`Workstation ${record.id} already exists`);
    this.list.push(record);
    this.saveCustomWorkstations();
  }

  /** Takes a custom workstation out of the list (the built-in ones stay); false when there was none to take. */
  remove(id: string): boolean {
    const at = this.list.findIndex((w) => w.id === id);
    if (at < 0 || DEFAULT_WORKSTATION_IDS.includes(id)) return false;
    this.list.splice(at, 1);
    this.saveCustomWorkstations();
    this.saveAssignments();
    return true;
  }

  /** Gives a workstation to a worker, taking any other one that worker holds away. */
  assign(workstationId: string, workerId?: string | null): void {
    const target = this.getById(workstationId);
    if (!target) throw new Error(`Workstation ${workstationId} does not exist`);
    if (workerId) {
      for (const w of this.list) {
        if (w !== target && w.assignedWorkerId === workerId) w.assignedWorkerId = undefined;
      }
    }
    target.assignedWorkerId = workerId || undefined;
    this.saveAssignments();
  }

  /** Floor place for the next workstation a creator adds. */
  nextPosition(): { position: Vec3; interactionPoint: Vec3 } {
    return nextWorkstationPosition(this.list.length);
  }

  private loadCustomWorkstations(): void {
    const stored = parseStored(this.settings.readText(SettingsKeys.customWorkstations));
    if (!Array.isArray(stored)) return;
    for (const element of stored) {
      const record = rebuildRecord(element);
      // A record that cannot be rebuilt ends the load; earlier ones are kept.
      if (!record) return;
      if (!this.getById(record.id)) this.list.push(record);
    }
  }

  private loadAssignments(): void {
    const stored = parseStored(this.settings.readText(SettingsKeys.workstationAssignments));
    if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return;
    const map = stored as Record<string, unknown>;
    for (const w of this.list) {
      if (!Object.hasOwn(map, w.id)) continue;
      const workerId = map[w.id];
      if (typeof workerId !== 'string') continue;
      w.assignedWorkerId = workerId || undefined;
    }
  }

  private saveCustomWorkstations(): void {
    this.settings.writeJson(
      SettingsKeys.customWorkstations,
      this.list.filter((w) => !DEFAULT_WORKSTATION_IDS.includes(w.id)),
    );
  }

  private saveAssignments(): void {
    const map: Record<string, string> = {};
    for (const w of this.list) map[w.id] = w.assignedWorkerId ?? '';
    this.settings.writeJson(SettingsKeys.workstationAssignments, map);
  }
}

function parseStored(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function rebuildRecord(value: unknown): WorkstationRecord | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const source = value as Record<string, unknown>;
  if (typeof source.id !== 'string' || !source.id) return undefined;
  const position = rebuildPoint(source.position);
  const interactionPoint = rebuildPoint(source.interactionPoint);
  if (!position || !interactionPoint) return undefined;
  return { ...(source as unknown as WorkstationRecord), position, interactionPoint };
}

function rebuildPoint(value: unknown): Vec3 | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const { x, y, z } = value as Record<string, unknown>;
  if (![x, y, z].every((n) => typeof n === 'number' && Number.isFinite(n))) return undefined;
  return { x: x as number, y: y as number, z: z as number };
}
