import type { Static } from 'typebox';
import { Type } from './type.js';

/** The five roles a managed worker can have; each maps to the built-in lane it is copied from. */
export const WORKER_ROLES = ['researcher', 'developer', 'content', 'designer', 'project'] as const;
export type WorkerRole = (typeof WORKER_ROLES)[number];

export const ROLE_SOURCE_WORKER: Readonly<Record<WorkerRole, string>> = {
  researcher: 'maya',
  developer: 'alex',
  content: 'sam',
  designer: 'lena',
  project: 'jordan',
};

/** The keys `office.update` may set, and the only office profile entries plans write. */
export const OFFICE_PROFILE_KEYS = ['name', 'company', 'purpose', 'mission'] as const;
export type OfficeProfileKey = (typeof OFFICE_PROFILE_KEYS)[number];

/** More than this in one plan is a mistake, not a plan. */
export const MAX_PLAN_ACTIONS = 100;

/** A worker's permanent handle, as the agent creator makes them. */
export const WorkerHandle = Type.String({ pattern: '^[a-z0-9-]{1,28}$' });
export const WorkstationId = Type.String({ pattern: '^[a-z0-9][a-z0-9_-]{0,63}$' });
export const HexColorText = Type.String({ pattern: '^#[0-9A-Fa-f]{6}$' });
export const ManagedRole = Type.Enum([...WORKER_ROLES]);
const Name = Type.String({ minLength: 1, maxLength: 200 });
const Purpose = Type.String({ maxLength: 2000 });
const Aliases = Type.Array(Type.String({ maxLength: 60 }), { maxItems: 50 });

/**
 * Parameters of each action. Unknown parameters are refused, so a misspelt one
 * is a clear error rather than silently ignored.
 */
export const ACTION_PARAMETERS = {
  'worker.update': Type.Object(
    {
      id: WorkerHandle,
      name: Type.Optional(Name),
      role: Type.Optional(ManagedRole),
      purpose: Type.Optional(Purpose),
      color: Type.Optional(HexColorText),
      aliases: Type.Optional(Aliases),
    },
    { additionalProperties: false },
  ),
  'worker.create': Type.Object(
    { id: WorkerHandle, name: Name, role: ManagedRole, purpose: Type.Optional(Purpose), color: Type.Optional(HexColorText), aliases: Type.Optional(Aliases) },
    { additionalProperties: false },
  ),
  'workstation.create': Type.Object(
    {
      id: WorkstationId,
      name: Name,
      type: Type.String({ pattern: '^[a-z0-9-]{1,40}$' }),
      purpose: Type.Optional(Purpose),
      color: Type.Optional(HexColorText),
    },
    { additionalProperties: false },
  ),
  'worker.assign': Type.Object({ workerId: WorkerHandle, workstationId: WorkstationId }, { additionalProperties: false }),
  'tool.assign': Type.Object(
    {
      toolId: Type.String({ pattern: '^[A-Za-z0-9._:-]{1,80}$' }),
      workerId: WorkerHandle,
      workstationId: WorkstationId,
      workspacePath: Type.String({ minLength: 1, maxLength: 4096 }),
    },
    { additionalProperties: false },
  ),
  'office.update': Type.Object(
    {
      name: Type.Optional(Type.String({ maxLength: 200 })),
      company: Type.Optional(Type.String({ maxLength: 200 })),
      purpose: Type.Optional(Type.String({ maxLength: 2000 })),
      mission: Type.Optional(Type.String({ maxLength: 2000 })),
    },
    { additionalProperties: false },
  ),
} as const;

export type OfficeActionName = keyof typeof ACTION_PARAMETERS;
export const OFFICE_ACTIONS = Object.keys(ACTION_PARAMETERS) as OfficeActionName[];
export type OfficeActionParameters = { [Name in OfficeActionName]: Static<(typeof ACTION_PARAMETERS)[Name]> };
/** An action once it has been checked against its parameter schema. */
export type CheckedOfficeAction = { [Name in OfficeActionName]: { action: Name; parameters: OfficeActionParameters[Name] } }[OfficeActionName];

/**
 * POST /local-api/office/commands. The envelope is checked by the route; each
 * action's parameters are checked by the companion one by one, so the answer
 * can name the first bad action.
 */
export const OfficeCommandAction = Type.Object({
  action: Type.String({ maxLength: 80 }),
  parameters: Type.Optional(Type.Record(Type.String(), Type.Unknown())),
});
export type OfficeCommandAction = Static<typeof OfficeCommandAction>;

export const OfficeCommandPlan = Type.Object({
  source: Type.String({ minLength: 1, maxLength: 80 }),
  commands: Type.Array(OfficeCommandAction, { minItems: 1 }),
});
export type OfficeCommandPlan = Static<typeof OfficeCommandPlan>;

export const OfficeCommandApplied = Type.Object({
  ok: Type.Literal(true),
  planId: Type.Integer(),
  revision: Type.Integer(),
  applied: Type.Integer(),
});
export type OfficeCommandApplied = Static<typeof OfficeCommandApplied>;

/** POST /local-api/office/commands/undo: reverts the latest applied plan that is not yet undone. */
export const OfficeUndoBody = Type.Object({ source: Type.Optional(Type.String({ maxLength: 80 })) });
export type OfficeUndoBody = Static<typeof OfficeUndoBody>;
export const OfficeUndoReply = Type.Object({
  ok: Type.Literal(true),
  undonePlanId: Type.Integer(),
  source: Type.String(),
  actions: Type.Array(Type.String()),
  revision: Type.Integer(),
});
export type OfficeUndoReply = Static<typeof OfficeUndoReply>;

export const RUNTIME_STATUSES = ['connected', 'disconnected'] as const;
export const RuntimeConnection = Type.Object({
  id: Type.String({ minLength: 1, maxLength: 120 }),
  name: Type.String({ minLength: 1, maxLength: 80 }),
  status: Type.Enum([...RUNTIME_STATUSES]),
  version: Type.Optional(Type.String({ maxLength: 80 })),
  projectPath: Type.Optional(Type.String({ maxLength: 4096 })),
});
export type RuntimeConnection = Static<typeof RuntimeConnection>;

export const ManagedWorker = Type.Object({
  id: Type.String(),
  name: Type.String(),
  role: ManagedRole,
  aliases: Type.Optional(Type.Array(Type.String())),
  color: Type.Optional(Type.String()),
  purpose: Type.Optional(Type.String()),
});
export type ManagedWorker = Static<typeof ManagedWorker>;

export const ManagedWorkstation = Type.Object({
  id: Type.String(),
  name: Type.String(),
  type: Type.String(),
  purpose: Type.Optional(Type.String()),
  color: Type.Optional(Type.String()),
  assignedWorkerId: Type.Optional(Type.String()),
});
export type ManagedWorkstation = Static<typeof ManagedWorkstation>;

export const ToolAssignment = Type.Object({
  toolId: Type.String(),
  workerId: Type.String(),
  workstationId: Type.String(),
  workspacePath: Type.String(),
});
export type ToolAssignment = Static<typeof ToolAssignment>;

/** GET /local-api/office/commands/state. */
export const ManagedOfficeState = Type.Object({
  revision: Type.Integer(),
  office: Type.Record(Type.String(), Type.String()),
  workstations: Type.Array(ManagedWorkstation),
  workers: Type.Array(ManagedWorker),
  assignments: Type.Record(Type.String(), Type.String()),
  tools: Type.Array(ToolAssignment),
  runtimes: Type.Array(RuntimeConnection),
});
export type ManagedOfficeState = Static<typeof ManagedOfficeState>;

/** POST /local-api/office/runtimes: a runtime (a Codex session) says it is there, or gone. */
export const RuntimeReport = RuntimeConnection;
export type RuntimeReport = Static<typeof RuntimeReport>;

/**
 * The workers the office has beyond the built-in ones (made in the office, not
 * by a plan), reported by the view so that Codex sees and manages them. Not a
 * plan: no undo takes them away.
 */
export const OfficeRosterReport = Type.Object({
  workers: Type.Array(
    Type.Object({ id: WorkerHandle, name: Name, role: ManagedRole, aliases: Type.Optional(Aliases) }),
    { maxItems: 200 },
  ),
});
export type OfficeRosterReport = Static<typeof OfficeRosterReport>;
