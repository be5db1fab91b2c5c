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
  /** Finished loop runs, apart from the ones still going so that a change to a live run rewrites only those. */
  loopFinishedExecutions: 'quorvane.loop-executions-finished',
  workerPanelCollapsed: 'quorvane.worker-panel-collapsed',
  workspace: 'quorvane.workspace',
  /** The target project last used for one worker's briefs. */
  workerWorkspace: (workerId: string) => `quorvane.workspace.${workerId}`,
  inboxItems: 'quorvane.inbox-items',
  customInventory: (workerId: string) => `quorvane.custom-inventory.${workerId}`,
  commandAliases: 'quorvane.command-aliases',
  studioShortcuts: 'quorvane.studio-shortcuts',
  debugCollapsed: 'quorvane.debug-collapsed',
  debugPosition: 'quorvane.debug-position',
  campaignWorkspace: 'quorvane.campaign-workspace',
  /** "off" once the user switched desktop notifications off; on otherwise. */
  desktopNotifications: 'quorvane.desktop-notifications',
  studioLayout: 'quorvane.studio-layout',
  studioSnapMove: 'quorvane.studio-snap.move',
  studioSnapRotation: 'quorvane.studio-snap.rotation',
  studioSnapScale: 'quorvane.studio-snap.scale',
  /** What the managed state sync changed in the office, so that an undone plan's changes can be taken back. */
  managedApplied: 'quorvane.managed-applied',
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

/** How a write ended: stored, refused because the store is full, or refused for another reason. */
export type WriteOutcome = 'written' | 'full' | 'failed';

/** A write the store refused, as the office tells the user of it. */
export interface WriteFailure {
  key: string;
  full: boolean;
}

/** Browsers name a full store differently; all of them throw a DOMException. */
function isQuotaError(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  const { name, code } = error as { name?: unknown; code?: unknown };
  return name === 'QuotaExceededError' || name === 'NS_ERROR_DOM_QUOTA_REACHED' || code === 22 || code === 1014;
}

/**
 * Tolerant reads and writes over a key-value store; a failing store never
 * breaks the office. The first refused write is reported once, to whoever
 * listens then or later, so the user hears of it once rather than on every change.
 */
export class Settings {
  private firstFailure: WriteFailure | undefined;
  private readonly failureListeners = new Set<(failure: WriteFailure) => void>();

  constructor(private readonly store: KeyValueStore) {}

  /** Hears of the first refused write (at once, if it already happened); returns the unsubscribe. */
  onWriteFailure(listener: (failure: WriteFailure) => void): () => void {
    if (this.firstFailure) {
      listener(this.firstFailure);
      return () => {};
    }
    this.failureListeners.add(listener);
    return () => this.failureListeners.delete(listener);
  }

  /** Writes without reporting a refusal, for callers that can make room and try again. */
  tryWriteText(key: string, value: string): WriteOutcome {
    try {
      this.store.setItem(key, value);
      return 'written';
    } catch (error) {
      return isQuotaError(error) ? 'full' : 'failed';
    }
  }

  tryWriteJson(key: string, value: unknown): WriteOutcome {
    return this.tryWriteText(key, JSON.stringify(value));
  }

  /** Tells the listeners of a refused write, the first time only. */
  reportWriteFailure(key: string, outcome: Exclude<WriteOutcome, 'written'>): void {
    if (this.firstFailure) return;
    this.firstFailure = { key, full: outcome === 'full' };
    const listeners = [...this.failureListeners];
    this.failureListeners.clear();
    for (const listener of listeners) listener(this.firstFailure);
  }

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

  /** A full or disabled store must not break the office: the value lives on in memory, and the refusal is reported. */
  writeText(key: string, value: string): WriteOutcome {
    const outcome = this.tryWriteText(key, value);
    if (outcome !== 'written') this.reportWriteFailure(key, outcome);
    return outcome;
  }

  writeJson(key: string, value: unknown): WriteOutcome {
    return this.writeText(key, JSON.stringify(value));
  }

  remove(key: string): void {
    try {
      this.store.removeItem(key);
    } catch {
      /* see writeText */
    }
  }
}
