import type { ManagedOfficeState, OfficeRosterReport, RuntimeConnection } from '@tellaro/protocol/office-commands';
import { normaliseDisplayName } from '@tellaro/protocol/worker-identity';
import type { EventBus } from '../event-bus';
import type { LaneProfileTable } from '../lanes/lane-profile-table';
import { roleSourceWorkerId } from '../roster/roles';
import { SettingsKeys, type Settings } from '../settings';
import type { Vec3, WorkerDefinition, WorkstationRecord } from '../types';
import type { WorkstationRegistry } from '../workstations/workstation-registry';

export const MANAGED_SYNC_INTERVAL_MS = 1800;
export const MANAGED_PURPOSE = 'Managed office operator';
const DEFAULT_WORKER_COLOR = '#42bfa6';
const DEFAULT_WORKSTATION_COLOR = '#76543d';

/** What the sync needs of the worker registry. */
export interface ManagedWorkerRoster {
  getById(workerId: string): { record: { name: string } } | undefined;
  getDefinition(workerId: string): WorkerDefinition | undefined;
  add(definition: WorkerDefinition): unknown;
  remove(workerId: string): boolean;
  nextStartPosition(): Vec3;
  setDisplayName(workerId: string, name: string): void;
  getAliases(workerId: string): string[];
  setAliases(workerId: string, aliases: string[]): void;
}

/**
 * What the sync itself changed in the office, kept across restarts: the
 * workers and workstations it made, and what a worker's name and aliases and
 * an office entry were before it first changed them. When a later state no
 * longer holds one of these (its plan was undone), the change is taken back;
 * what the user made by hand is never in here, so a sync never removes it.
 */
interface AppliedByCommand {
  workers: string[];
  workstations: string[];
  identities: Record<string, { name: string; aliases: string[] }>;
  office: Record<string, string | null>;
}

/** An answer of the state route: `ok` false for any non-success status (a 304 included). */
export interface StateAnswer {
  ok: boolean;
  json(): Promise<unknown>;
}

export interface ManagedStateSyncOptions {
  /** GETs the managed state; `etag` is the tag of the last answer, to send as If-None-Match. */
  load(etag: string | undefined): Promise<StateAnswer & { etag?: string | null }>;
  workers: ManagedWorkerRoster;
  lanes: LaneProfileTable;
  workstations: WorkstationRegistry;
  settings: Settings;
  bus: EventBus;
  /** Builds the desk of a workstation the sync registered. */
  onWorkstationCreated(record: WorkstationRecord): void;
  /** Takes a workstation's desk out of the scene: the plan that made it was undone. */
  onWorkstationRemoved?(record: WorkstationRecord): void;
  /** Top-bar metrics and whichever of panel or hub is showing. */
  refresh(): void;
  /** The runtime list changed while nothing else did: the hub's Overview may want to re-render. */
  onRuntimesChanged?(runtimes: readonly RuntimeConnection[]): void;
  /**
   * Tells the companion of the workers the office has beyond the built-in ones,
   * so Codex sees and manages them: after the first answer, whenever the
   * companion answers again after it did not (it may have restarted), and
   * whenever a worker joins.
   */
  roster?: { list(): OfficeRosterReport['workers']; post(report: OfficeRosterReport): Promise<unknown> };
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const runtimeKey = (runtimes: readonly RuntimeConnection[]) => JSON.stringify(runtimes.map((r) => [r.id, r.name, r.status]));

/**
 * Brings changes that command plans made to the companion's managed office
 * into the live office: new workstations get desks, new workers figures and
 * lanes, existing workers their names and aliases. Polled; an unchanged state
 * costs one 304 and no render.
 */
export class ManagedStateSync {
  /** The last revision applied; 0 at start, so the first answer applies the whole state. */
  officeCommandRevision = 0;
  runtimeConnections: RuntimeConnection[] = [];
  private etag: string | undefined;
  private timer: ReturnType<typeof setInterval> | undefined;
  private readonly options: ManagedStateSyncOptions;
  /** Whether the companion has the office's own roster since it last answered. */
  private rosterSent = false;

  constructor(options: ManagedStateSyncOptions) {
    this.options = options;
    // After the operation that added it: a worker the sync itself adds is noted as a plan's first.
    options.bus.on('WORKER_ADDED', () => {
      if (this.rosterSent) queueMicrotask(() => void this.sendRoster());
    });
  }

  start(intervalMs = MANAGED_SYNC_INTERVAL_MS): void {
    if (this.timer !== undefined) return;
    void this.sync();
    this.timer = setInterval(() => void this.sync(), intervalMs);
  }

  stop(): void {
    clearInterval(this.timer);
    this.timer = undefined;
  }

  /** One pull; silent on every failure, the next run tries again. */
  async sync(): Promise<void> {
    let state: Record<string, unknown>;
    try {
      const answer = await this.options.load(this.etag);
      if (!this.rosterSent) void this.sendRoster();
      if (!answer.ok) return;
      const body = await answer.json();
      if (!isObject(body)) return;
      state = body;
      this.etag = answer.etag ?? undefined;
    } catch {
      // Unreachable: it may come back as a new companion that knows nothing of the roster.
      this.rosterSent = false;
      return;
    }
    this.apply(state);
  }

  private async sendRoster(): Promise<void> {
    const { roster } = this.options;
    if (!roster) return;
    this.rosterSent = true;
    try {
      // Workers a plan made are the companion's already, and an undo of that plan must be able to take them away.
      const made = new Set(this.readApplied().workers);
      await roster.post({ workers: roster.list().filter((worker) => !made.has(worker.id)) });
    } catch {
      this.rosterSent = false;
    }
  }

  private apply(state: Record<string, unknown>): void {
    const runtimes = list(state.runtimes).filter(isRuntime);
    const runtimesChanged = runtimeKey(runtimes) !== runtimeKey(this.runtimeConnections);
    this.runtimeConnections = runtimes;

    const revision = typeof state.revision === 'number' ? state.revision : 0;
    if (!(revision > this.officeCommandRevision)) {
      if (runtimesChanged) this.options.onRuntimesChanged?.(runtimes);
      return;
    }
    this.officeCommandRevision = revision;

    const applied = this.readApplied();
    this.applyOffice(isObject(state.office) ? state.office : {}, applied);
    for (const station of list(state.workstations)) this.addWorkstation(station, applied);
    for (const worker of list(state.workers)) this.applyWorker(worker, applied);
    this.takeBackUndone(state, applied);
    this.options.settings.writeJson(SettingsKeys.managedApplied, applied);
    if (isObject(state.assignments)) this.applyAssignments(state.assignments);

    this.options.refresh();
    this.options.bus.emit('NOTIFY', { message: 'Office configuration updated by command', tone: 'success' });
  }

  private readApplied(): AppliedByCommand {
    const stored = this.options.settings.readJson<unknown>(SettingsKeys.managedApplied, {});
    const record = isObject(stored) ? stored : {};
    const ids = (value: unknown) => list(value).filter((id): id is string => typeof id === 'string');
    const identities: AppliedByCommand['identities'] = {};
    if (isObject(record.identities)) {
      for (const [id, value] of Object.entries(record.identities)) {
        if (isObject(value) && typeof value.name === 'string') identities[id] = { name: value.name, aliases: ids(value.aliases) };
      }
    }
    const office: AppliedByCommand['office'] = {};
    if (isObject(record.office)) {
      for (const [key, value] of Object.entries(record.office)) office[key] = typeof value === 'string' ? value : null;
    }
    return { workers: ids(record.workers), workstations: ids(record.workstations), identities, office };
  }

  private applyOffice(entries: Record<string, unknown>, applied: AppliedByCommand): void {
    const { settings } = this.options;
    for (const [key, value] of Object.entries(entries)) {
      if (!(key in applied.office)) applied.office[key] = settings.readText(SettingsKeys.officeValue(key));
      settings.writeText(SettingsKeys.officeValue(key), String(value));
    }
  }

  /** What the sync made or changed and the state no longer holds goes back to how it was. */
  private takeBackUndone(state: Record<string, unknown>, applied: AppliedByCommand): void {
    const idsIn = (value: unknown) => new Set(list(value).flatMap((item) => (isObject(item) && typeof item.id === 'string' ? [item.id] : [])));
    const workers = idsIn(state.workers);
    const stations = idsIn(state.workstations);
    const office = isObject(state.office) ? state.office : {};
    const { settings, lanes, workstations } = this.options;
    for (const [key, before] of Object.entries(applied.office)) {
      if (key in office) continue;
      if (before === null) settings.remove(SettingsKeys.officeValue(key));
      else settings.writeText(SettingsKeys.officeValue(key), before);
      delete applied.office[key];
    }
    for (const [id, before] of Object.entries(applied.identities)) {
      if (workers.has(id)) continue;
      this.options.workers.setDisplayName(id, before.name);
      this.options.workers.setAliases(id, before.aliases);
      delete applied.identities[id];
    }
    applied.workers = applied.workers.filter((id) => {
      if (workers.has(id)) return true;
      this.options.workers.remove(id);
      lanes.remove(id);
      settings.remove(SettingsKeys.customProfile(id));
      return false;
    });
    applied.workstations = applied.workstations.filter((id) => {
      if (stations.has(id)) return true;
      const record = workstations.getById(id);
      if (record && workstations.remove(id)) this.options.onWorkstationRemoved?.(record);
      return false;
    });
  }

  private addWorkstation(value: unknown, applied: AppliedByCommand): void {
    if (!isObject(value)) return;
    const id = text(value.id);
    const name = text(value.name);
    const type = text(value.type);
    const { workstations } = this.options;
    if (!id || !name || !type || workstations.getById(id)) return;
    const { position, interactionPoint } = workstations.nextPosition();
    const record: WorkstationRecord = {
      id,
      name,
      type,
      purpose: text(value.purpose) ?? '',
      color: text(value.color) ?? DEFAULT_WORKSTATION_COLOR,
      templateId: type,
      assignedWorkerId: text(value.assignedWorkerId),
      position,
      interactionPoint,
    };
    workstations.add(record);
    applied.workstations.push(id);
    this.options.onWorkstationCreated(record);
  }

  private applyWorker(value: unknown, applied: AppliedByCommand): void {
    if (!isObject(value)) return;
    const id = text(value.id);
    const name = text(value.name);
    if (!id || name === undefined) return;
    const aliases = list(value.aliases).filter((a): a is string => typeof a === 'string');
    const { workers, lanes, settings } = this.options;
    const existing = workers.getById(id);
    if (existing) {
      // The first change the sync makes to a worker it did not make: remembered, to be taken back by an undo.
      const before = { name: existing.record.name, aliases: workers.getAliases(id) };
      const changes = normaliseDisplayName(name) !== before.name || JSON.stringify(aliases) !== JSON.stringify(before.aliases);
      if (changes && !applied.workers.includes(id) && !(id in applied.identities)) applied.identities[id] = before;
      workers.setDisplayName(id, name);
      workers.setAliases(id, aliases);
      return;
    }
    const role = text(value.role) ?? '';
    const sourceId = roleSourceWorkerId(role);
    const source = sourceId ? workers.getDefinition(sourceId) : undefined;
    const cleanName = normaliseDisplayName(name);
    if (!sourceId || !source || !cleanName) return;
    workers.add({
      id,
      name: cleanName,
      role,
      status: 'idle',
      capabilities: [...source.capabilities],
      color: text(value.color) ?? DEFAULT_WORKER_COLOR,
      startPosition: workers.nextStartPosition(),
    });
    workers.setAliases(id, aliases);
    applied.workers.push(id);
    const purpose = text(value.purpose) || MANAGED_PURPOSE;
    lanes.addDerived({ id, name: cleanName, role }, sourceId, purpose);
    settings.writeJson(SettingsKeys.customProfile(id), { sourceId, purpose });
  }

  /** Sets each pair on the records themselves; nothing else is unassigned. */
  private applyAssignments(assignments: Record<string, unknown>): void {
    const { lanes, workstations } = this.options;
    for (const [workerId, workstationId] of Object.entries(assignments)) {
      if (typeof workstationId !== 'string') continue;
      const profile = lanes.get(workerId);
      if (profile) profile.defaultWorkstationId = workstationId;
      const station = workstations.getById(workstationId);
      if (station) station.assignedWorkerId = workerId;
    }
  }
}

function isRuntime(value: unknown): value is RuntimeConnection {
  return isObject(value) && typeof value.id === 'string' && typeof value.name === 'string' && typeof value.status === 'string';
}
