/**
 * The office's persistent settings: one string per key, every key under the
 * "quorvane." prefix, structured values as JSON. Reads are tolerant: a missing
 * key or unparsable text yields the caller's default.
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

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined; // access can throw where storage is disabled
  }
}

export function readText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function readJson<T>(key: string, fallback: T): T {
  const text = readText(key);
  if (text === null) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export function writeText(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // A full or disabled store must not break the office; the value lives on in memory.
  }
}

export function writeJson(key: string, value: unknown): void {
  writeText(key, JSON.stringify(value));
}

export function removeKey(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    /* see writeText */
  }
}
