/**
 * The office's persistent settings: one string per key, every key under the
 * "quorvane." prefix, structured values as JSON. Reads are tolerant: a missing
 * key or unparsable text yields the caller's default. The store itself is
 * handed in, so the domain never touches the page's storage.
 */

export const SETTINGS_PREFIX = 'quorvane.';

export const SettingsKeys = {
  officeName: 'quorvane.name',
  company: 'quorvane.company',
  purpose: 'quorvane.purpose',
  mission: 'quorvane.mission',
  customWorkers: 'quorvane.custom-workers',
  workerName: (workerId: string) => `quorvane.worker-name.${workerId}`,
  workerAliases: (workerId: string) => `quorvane.worker-aliases.${workerId}`,
  avatar: (workerId: string) => `quorvane.avatar.${workerId}`,
  appearance: (workerId: string) => `quorvane.appearance.${workerId}`,
  avatarTransform: (workerId: string) => `quorvane.avatar-transform.${workerId}`,
  customProfile: (workerId: string) => `quorvane.custom-profile.${workerId}`,
  tasks: 'quorvane.tasks',
  customWorkstations: 'quorvane.custom-workstations',
  workstationAssignments: 'quorvane.workstation-assignments',
  loops: 'quorvane.loops',
  loopExecutions: 'quorvane.loop-executions',
  workerPanelCollapsed: 'quorvane.worker-panel-collapsed',
  workspace: 'quorvane.workspace',
  inboxItems: 'quorvane.inbox-items',
  customInventory: (workerId: string) => `quorvane.custom-inventory.${workerId}`,
  commandAliases: 'quorvane.command-aliases',
  studioShortcuts: 'quorvane.studio-shortcuts',
  debugCollapsed: 'quorvane.debug-collapsed',
  debugPosition: 'quorvane.debug-position',
  campaignWorkspace: 'quorvane.campaign-workspace',
  studioLayout: 'quorvane.studio-layout',
  studioSnapMove: 'quorvane.studio-snap.move',
  studioSnapRotation: 'quorvane.studio-snap.rotation',
  studioSnapScale: 'quorvane.studio-snap.scale',
  /** Office profile values written by the managed state sync. */
  officeValue: (key: string) => `quorvane.${key}`,
} as const;

/** Where settings live: the page's local storage in the app, any string map elsewhere. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** A store that keeps values for the life of the page only. */
export class MemoryStore implements KeyValueStore {
  private readonly values = new Map<string, string>();

  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    this.values.set(key, value);
  }

  removeItem(key: string): void {
    this.values.delete(key);
  }
}

/** Tolerant reads and writes over a key-value store; a failing store never breaks the office. */
export class Settings {
  constructor(private readonly store: KeyValueStore) {}

  readText(key: string): string | null {
    try {
      return this.store.getItem(key);
    } catch {
      return null;
    }
  }

  readJson<T>(key: string, fallback: T): T {
    const text = this.readText(key);
    if (text === null) return fallback;
    try {
      return JSON.parse(text) as T;
    } catch {
      return fallback;
    }
  }

  writeText(key: string, value: string): void {
    try {
      this.store.setItem(key, value);
    } catch {
      // A full or disabled store must not break the office; the value lives on in memory.
    }
  }

  writeJson(key: string, value: unknown): void {
    this.writeText(key, JSON.stringify(value));
  }

  remove(key: string): void {
    try {
      this.store.removeItem(key);
    } catch {
      /* see writeText */
    }
  }
}
