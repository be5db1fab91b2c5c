import { builtinLaneProfiles } from './builtin-profiles';
import { deriveLaneProfile, readCustomProfileRecord, sourceLaneId, type LaneOwner } from './derived-profiles';
import type { Settings } from '../settings';
import type { LaneProfile } from './lane-types';

export interface LaneProfileTableOptions {
  /** Where custom workers' lane sources are stored. */
  settings: Settings;
  /** The starting lanes; the built-in ones when not given. */
  profiles?: LaneProfile[];
}

/**
 * Lane profiles by worker id, in memory only; starts with the built-in lanes.
 * The panel and the later office-wide views all read and extend the app's one table.
 */
export class LaneProfileTable {
  private readonly profiles = new Map<string, LaneProfile>();
  private readonly settings: Settings;

  constructor(options: LaneProfileTableOptions) {
    this.settings = options.settings;
    for (const profile of options.profiles ?? builtinLaneProfiles()) this.profiles.set(profile.id, profile);
  }

  get(workerId: string): LaneProfile | undefined {
    return this.profiles.get(workerId);
  }

  has(workerId: string): boolean {
    return this.profiles.has(workerId);
  }

  set(profile: LaneProfile): void {
    this.profiles.set(profile.id, profile);
  }

  /** Drops a worker's lane (the worker left the office). */
  remove(workerId: string): void {
    this.profiles.delete(workerId);
  }

  getAll(): LaneProfile[] {
    return [...this.profiles.values()];
  }

  /** Same as getAll, the name the panel reads. */
  all(): LaneProfile[] {
    return this.getAll();
  }

  get size(): number {
    return this.profiles.size;
  }

  /** Adds a lane for a new worker copied from `sourceId`'s lane; returns it, or nothing without a source. */
  addDerived(owner: LaneOwner, sourceId: string | undefined, purpose?: string): LaneProfile | undefined {
    const source = sourceId ? this.profiles.get(sourceId) : undefined;
    if (!source) return undefined;
    const profile = deriveLaneProfile(source, owner, purpose);
    this.profiles.set(owner.id, profile);
    return profile;
  }

  /**
   * Gives every worker without a lane one derived from its stored custom
   * profile record (or its role's lane). A worker whose source cannot be found
   * is skipped.
   */
  hydrateMissing(workers: Iterable<LaneOwner>): void {
    for (const worker of workers) {
      if (this.profiles.has(worker.id)) continue;
      const record = readCustomProfileRecord(this.settings, worker.id);
      this.addDerived(worker, sourceLaneId(worker, record), record.purpose);
    }
  }

  /** The lane whose home is this workstation, if any. */
  findByDefaultWorkstation(workstationId: string): LaneProfile | undefined {
    return this.getAll().find((p) => p.defaultWorkstationId === workstationId);
  }

  /** Makes the workstation the worker's home desk, taking it away from every other lane. */
  assignDefaultWorkstation(workstationId: string, workerId?: string): void {
    for (const profile of this.profiles.values()) {
      if (profile.defaultWorkstationId === workstationId) profile.defaultWorkstationId = undefined;
    }
    const chosen = workerId ? this.profiles.get(workerId) : undefined;
    if (chosen) chosen.defaultWorkstationId = workstationId;
  }
}
