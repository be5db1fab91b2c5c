import type {
  CheckedOfficeAction,
  ManagedOfficeState,
  ManagedWorker,
  ManagedWorkstation,
  OfficeCommandApplied,
  OfficeCommandPlan,
  OfficeRosterReport,
  OfficeUndoReply,
  WorkerRole,
} from '@tellaro/protocol/office-commands';
import { BUILTIN_OFFICE_WORKERS } from '@tellaro/protocol/office-workers';
import { BUILTIN_OFFICE_WORKSTATIONS } from '@tellaro/protocol/office-workstations';
import { normaliseAliases, normaliseDisplayName } from '@tellaro/protocol/worker-identity';
import { singleLine } from '@tellaro/protocol/single-line';
import type { Db } from '../db/database.js';
import { HttpError } from '../http/errors.js';
import { RowSnapshots, restoreSnapshots, type RowSnapshot } from './row-snapshots.js';
import { RuntimeConnections } from './runtimes.js';
import { validatePlan } from './validate-plan.js';

interface WorkerRow {
  id: string;
  name: string;
  role: WorkerRole;
  purpose: string | null;
  color: string | null;
  aliases_json: string;
}
interface WorkstationRow {
  id: string;
  name: string;
  type: string;
  purpose: string | null;
  color: string | null;
  assigned_worker_id: string | null;
}
interface PlanRow {
  id: number;
  source: string;
  actions_json: string;
  inverse_json: string;
}

const upperColor = (color: string | undefined) => color?.toUpperCase();

/** A built-in worker's role, from the task type of its own lane. */
const ROLE_OF_TASK_TYPE: Readonly<Record<string, WorkerRole>> = {
  research: 'researcher',
  development: 'developer',
  content: 'content',
  design: 'designer',
  project: 'project',
};
const BUILTIN_START = new Map(
  BUILTIN_OFFICE_WORKERS.map((worker) => [worker.id, { name: worker.name, role: ROLE_OF_TASK_TYPE[worker.taskType] ?? 'project' }] as const),
);

/**
 * The office as command plans made it, kept in SQLite: every plan is checked
 * whole, applied in one transaction that bumps the revision once, and logged
 * with what undoing it takes.
 */
export class ManagedOffice {
  readonly runtimes: RuntimeConnections;
  private readonly db: Db;
  /** Workers the office view made itself, as it last reported them; it reports again after every start. */
  private reported = new Map<string, ManagedWorker>();
  private reportedVersion = 0;

  constructor(options: { db: Db }) {
    this.db = options.db;
    this.runtimes = new RuntimeConnections({ db: options.db });
  }

  /** Changes whenever the state would read differently, so an unchanged poll can be answered 304. */
  etag(): string {
    const meta = this.db.prepare('SELECT revision, runtimes_version FROM office_meta WHERE id = 1').get() as {
      revision: number;
      runtimes_version: number;
    };
    return `"office-${meta.revision}-${meta.runtimes_version}-${this.reportedVersion}"`;
  }

  revision(): number {
    return (this.db.prepare('SELECT revision FROM office_meta WHERE id = 1').get() as { revision: number }).revision;
  }

  state(): ManagedOfficeState {
    const office = Object.fromEntries(
      (this.db.prepare('SELECT key, value FROM office_profile ORDER BY rowid').all() as Array<{ key: string; value: string }>).map(
        ({ key, value }) => [key, value],
      ),
    );
    const stored = (this.db.prepare('SELECT * FROM office_workers ORDER BY rowid').all() as WorkerRow[]).map(toWorker);
    // A plan's row wins over the view's report of the same worker.
    const workers = [...stored, ...[...this.reported.values()].filter((worker) => !stored.some((row) => row.id === worker.id))];
    const workstations = (this.db.prepare('SELECT * FROM office_workstations ORDER BY rowid').all() as WorkstationRow[]).map(toWorkstation);
    const assignments = Object.fromEntries(
      (this.db.prepare('SELECT worker_id, workstation_id FROM office_assignments ORDER BY rowid').all() as Array<{
        worker_id: string;
        workstation_id: string;
      }>).map((row) => [row.worker_id, row.workstation_id]),
    );
    const tools = (
      this.db.prepare('SELECT tool_id, worker_id, workstation_id, workspace_path FROM office_tool_assignments ORDER BY rowid').all() as Array<
        Record<string, string>
      >
    ).map((row) => ({ toolId: row.tool_id, workerId: row.worker_id, workstationId: row.workstation_id, workspacePath: row.workspace_path }));
    return { revision: this.revision(), office, workstations, workers, assignments, tools, runtimes: this.runtimes.list() };
  }

  apply(plan: OfficeCommandPlan): OfficeCommandApplied {
    return this.db.transaction(() => {
      const actions = validatePlan(plan, this.knownIds());
      const snapshots = new RowSnapshots({ db: this.db });
      for (const action of actions) this.applyAction(action, snapshots);
      const revision = this.bumpRevision();
      const planId = Number(
        this.db
          .prepare(
            `INSERT INTO office_plans (source, applied_at, actions_json, result_json, inverse_json, revision)
             VALUES (?, ?, ?, ?, ?, ?)`,
          )
          .run(
            plan.source,
            new Date().toISOString(),
            JSON.stringify(actions),
            JSON.stringify({ applied: actions.length, revision }),
            JSON.stringify(snapshots.list()),
            revision,
          ).lastInsertRowid,
      );
      return { ok: true as const, planId, revision, applied: actions.length };
    })();
  }

  /** Reverts the latest applied plan not yet undone, exactly, as one new revision. */
  undo(): OfficeUndoReply {
    return this.db.transaction(() => {
      const plan = this.db
        .prepare('SELECT id, source, actions_json, inverse_json FROM office_plans WHERE undone_at IS NULL ORDER BY id DESC LIMIT 1')
        .get() as PlanRow | undefined;
      if (!plan) throw new HttpError(409, 'There is nothing to undo: every applied office plan has already been undone.');
      restoreSnapshots(this.db, JSON.parse(plan.inverse_json) as RowSnapshot[]);
      const revision = this.bumpRevision();
      this.db.prepare('UPDATE office_plans SET undone_at = ?, undone_revision = ? WHERE id = ?').run(new Date().toISOString(), revision, plan.id);
      const actions = (JSON.parse(plan.actions_json) as CheckedOfficeAction[]).map((action) => action.action);
      return { ok: true as const, undonePlanId: plan.id, source: plan.source, actions, revision };
    })();
  }

  /** Replaces what the view reported of its own workers; built-in ids are left to the built-in list. */
  reportRoster(report: OfficeRosterReport): void {
    const next = new Map<string, ManagedWorker>();
    for (const worker of report.workers) {
      const name = normaliseDisplayName(worker.name);
      if (!name || BUILTIN_START.has(worker.id)) continue;
      const aliases = normaliseAliases(worker.id, worker.aliases ?? []);
      next.set(worker.id, { id: worker.id, name, role: worker.role, ...(aliases.length ? { aliases } : {}) });
    }
    if (JSON.stringify([...next.values()]) === JSON.stringify([...this.reported.values()])) return;
    this.reported = next;
    this.reportedVersion += 1;
  }

  /** The audit log, newest first. */
  history(limit = 50): Array<{ id: number; source: string; appliedAt: string; actions: unknown; result: unknown; undoneAt: string | null }> {
    return (
      this.db.prepare('SELECT * FROM office_plans ORDER BY id DESC LIMIT ?').all(limit) as Array<Record<string, string | number | null>>
    ).map((row) => ({
      id: Number(row.id),
      source: String(row.source),
      appliedAt: String(row.applied_at),
      actions: JSON.parse(String(row.actions_json)),
      result: JSON.parse(String(row.result_json)),
      undoneAt: row.undone_at === null ? null : String(row.undone_at),
    }));
  }

  private knownIds() {
    const ids = (sql: string) => (this.db.prepare(sql).all() as Array<{ id: string }>).map((row) => row.id);
    return {
      workers: new Set([...BUILTIN_OFFICE_WORKERS.map((w) => w.id), ...this.reported.keys(), ...ids('SELECT id FROM office_workers')]),
      workstations: new Set([...BUILTIN_OFFICE_WORKSTATIONS.map((w) => w.id), ...ids('SELECT id FROM office_workstations')]),
    };
  }

  private bumpRevision(): number {
    this.db.prepare('UPDATE office_meta SET revision = revision + 1 WHERE id = 1').run();
    return this.revision();
  }

  private applyAction(command: CheckedOfficeAction, snapshots: RowSnapshots): void {
    const db = this.db;
    switch (command.action) {
      case 'worker.create': {
        const p = command.parameters;
        snapshots.remember('office_workers', { id: p.id });
        db.prepare('INSERT INTO office_workers (id, name, role, purpose, color, aliases_json) VALUES (?, ?, ?, ?, ?, ?)').run(
          p.id,
          normaliseDisplayName(p.name),
          p.role,
          p.purpose ?? null,
          upperColor(p.color) ?? null,
          JSON.stringify(normaliseAliases(p.id, p.aliases ?? [])),
        );
        return;
      }
      case 'worker.update': {
        const p = command.parameters;
        snapshots.remember('office_workers', { id: p.id });
        const stored = db.prepare('SELECT * FROM office_workers WHERE id = ?').get(p.id) as WorkerRow | undefined;
        // Not stored yet: a built-in worker starts from its own name and role; others were checked to carry both.
        const reported = this.reported.get(p.id);
        const base = stored ?? BUILTIN_START.get(p.id) ?? (reported && { name: reported.name, role: reported.role });
        const next = {
          id: p.id,
          name: p.name !== undefined ? normaliseDisplayName(p.name) : base!.name,
          role: p.role ?? base!.role,
          purpose: p.purpose ?? stored?.purpose ?? null,
          color: upperColor(p.color) ?? stored?.color ?? null,
          aliases_json:
            p.aliases !== undefined ? JSON.stringify(normaliseAliases(p.id, p.aliases)) : (stored?.aliases_json ?? JSON.stringify(reported?.aliases ?? [])),
        };
        // UPDATE rather than REPLACE keeps the row's place in list order.
        if (stored) {
          db.prepare('UPDATE office_workers SET name = @name, role = @role, purpose = @purpose, color = @color, aliases_json = @aliases_json WHERE id = @id').run(next);
        } else {
          db.prepare('INSERT INTO office_workers (id, name, role, purpose, color, aliases_json) VALUES (@id, @name, @role, @purpose, @color, @aliases_json)').run(next);
        }
        return;
      }
      case 'workstation.create': {
        const p = command.parameters;
        snapshots.remember('office_workstations', { id: p.id });
        db.prepare('INSERT INTO office_workstations (id, name, type, purpose, color) VALUES (?, ?, ?, ?, ?)').run(
          p.id,
          singleLine(p.name),
          p.type,
          p.purpose ?? null,
          upperColor(p.color) ?? null,
        );
        return;
      }
      case 'worker.assign': {
        const { workerId, workstationId } = command.parameters;
        snapshots.remember('office_assignments', { worker_id: workerId });
        // A worker sits at one desk: the desk it leaves no longer names it.
        const previous = db.prepare('SELECT workstation_id FROM office_assignments WHERE worker_id = ?').get(workerId) as
          | { workstation_id: string }
          | undefined;
        if (previous && previous.workstation_id !== workstationId) {
          snapshots.remember('office_workstations', { id: previous.workstation_id });
          db.prepare('UPDATE office_workstations SET assigned_worker_id = NULL WHERE id = ? AND assigned_worker_id = ?').run(
            previous.workstation_id,
            workerId,
          );
        }
        db.prepare(
          `INSERT INTO office_assignments (worker_id, workstation_id) VALUES (?, ?)
           ON CONFLICT (worker_id) DO UPDATE SET workstation_id = excluded.workstation_id`,
        ).run(workerId, workstationId);
        snapshots.remember('office_workstations', { id: workstationId });
        db.prepare('UPDATE office_workstations SET assigned_worker_id = ? WHERE id = ?').run(workerId, workstationId);
        return;
      }
      case 'tool.assign': {
        const p = command.parameters;
        snapshots.remember('office_tool_assignments', { tool_id: p.toolId, workstation_id: p.workstationId });
        db.prepare(
          `INSERT INTO office_tool_assignments (tool_id, workstation_id, worker_id, workspace_path) VALUES (?, ?, ?, ?)
           ON CONFLICT (tool_id, workstation_id) DO UPDATE SET worker_id = excluded.worker_id, workspace_path = excluded.workspace_path`,
        ).run(p.toolId, p.workstationId, p.workerId, p.workspacePath);
        return;
      }
      case 'office.update': {
        for (const [key, value] of Object.entries(command.parameters)) {
          if (value === undefined) continue;
          snapshots.remember('office_profile', { key });
          db.prepare('INSERT INTO office_profile (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value').run(key, value);
        }
        return;
      }
    }
  }
}

function toWorker(row: WorkerRow): ManagedWorker {
  const aliases = JSON.parse(row.aliases_json) as string[];
  return {
    id: row.id,
    name: row.name,
    role: row.role,
    ...(aliases.length ? { aliases } : {}),
    ...(row.color ? { color: row.color } : {}),
    ...(row.purpose ? { purpose: row.purpose } : {}),
  };
}

function toWorkstation(row: WorkstationRow): ManagedWorkstation {
  return {
    id: row.id,
    name: row.name,
    type: row.type,
    ...(row.purpose ? { purpose: row.purpose } : {}),
    ...(row.color ? { color: row.color } : {}),
    ...(row.assigned_worker_id ? { assignedWorkerId: row.assigned_worker_id } : {}),
  };
}
