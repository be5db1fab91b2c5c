import type { Static } from 'typebox';
import { Type } from './type.js';
import { TASK_TYPES } from './task-types.js';

/**
 * The body of POST /local-api/office-events and the data of each event on the
 * GET stream: any JSON object with a `type`. Runtimes may report families the
 * office does not know; they are passed on unchanged.
 */
export const OfficeEventEnvelope = Type.Object(
  { type: Type.String({ minLength: 1, maxLength: 200 }) },
  { additionalProperties: true },
);
export type OfficeEventEnvelope = Static<typeof OfficeEventEnvelope> & Record<string, unknown>;

export const OfficeEventAccepted = Type.Object({ ok: Type.Literal(true), listeners: Type.Integer({ minimum: 0 }) });
export type OfficeEventAccepted = Static<typeof OfficeEventAccepted>;

/** The runtime that reports, e.g. {id: "codex", name: "Codex"}. */
export const RuntimeRef = Type.Object({ id: Type.Optional(Type.String()), name: Type.Optional(Type.String()) });

/** A Git lane a runtime works in. */
export const LaneRef = Type.Object({
  workerId: Type.Optional(Type.String()),
  workspacePath: Type.Optional(Type.String()),
  worktreePath: Type.Optional(Type.String()),
});

/** Fields every family may carry: who reports, for which worker, doing what. */
const common = {
  runtime: Type.Optional(RuntimeRef),
  /** One started turn; later events of the same session belong to its task. */
  sessionId: Type.Optional(Type.String()),
  workerId: Type.Optional(Type.String()),
  lane: Type.Optional(LaneRef),
  tool: Type.Optional(Type.String()),
  activity: Type.Optional(Type.String()),
  detail: Type.Optional(Type.String()),
};

export const TaskStartedOfficeEvent = Type.Object({
  type: Type.Literal('task.started'),
  ...common,
  title: Type.Optional(Type.String()),
  task: Type.Optional(Type.Object({ title: Type.Optional(Type.String()) })),
  taskType: Type.Optional(Type.Enum([...TASK_TYPES])),
  description: Type.Optional(Type.String()),
  workspacePath: Type.Optional(Type.String()),
  worktreePath: Type.Optional(Type.String()),
  projectId: Type.Optional(Type.String()),
  projectRoot: Type.Optional(Type.String()),
  outputRoot: Type.Optional(Type.String()),
  executionRoot: Type.Optional(Type.String()),
});
export type TaskStartedOfficeEvent = Static<typeof TaskStartedOfficeEvent>;

export const ToolOfficeEvent = Type.Object({
  type: Type.Enum(['tool.started', 'tool.completed']),
  ...common,
});
export type ToolOfficeEvent = Static<typeof ToolOfficeEvent>;

export const ApprovalRequestedOfficeEvent = Type.Object({ type: Type.Literal('approval.requested'), ...common });
export type ApprovalRequestedOfficeEvent = Static<typeof ApprovalRequestedOfficeEvent>;

export const OfficeArtifact = Type.Object(
  { title: Type.String({ minLength: 1 }), path: Type.Optional(Type.String()) },
  { additionalProperties: true },
);
export type OfficeArtifact = Static<typeof OfficeArtifact>;

export const ArtifactCreatedOfficeEvent = Type.Object({ type: Type.Literal('artifact.created'), ...common, artifact: OfficeArtifact });
export type ArtifactCreatedOfficeEvent = Static<typeof ArtifactCreatedOfficeEvent>;

export const TaskCompletedOfficeEvent = Type.Object({
  type: Type.Literal('task.completed'),
  ...common,
  result: Type.Optional(Type.String()),
});
export type TaskCompletedOfficeEvent = Static<typeof TaskCompletedOfficeEvent>;

/** `detail` says why it failed. */
export const TaskFailedOfficeEvent = Type.Object({
  type: Type.Literal('task.failed'),
  ...common,
  result: Type.Optional(Type.String()),
});
export type TaskFailedOfficeEvent = Static<typeof TaskFailedOfficeEvent>;

/**
 * The families the office view acts on, as our own runtimes report them.
 * The stream may carry others, and a foreign runtime's fields are not
 * checked: a receiver still checks each field it uses.
 */
export const KnownOfficeEvent = Type.Union([
  TaskStartedOfficeEvent,
  ToolOfficeEvent,
  ApprovalRequestedOfficeEvent,
  ArtifactCreatedOfficeEvent,
  TaskCompletedOfficeEvent,
  TaskFailedOfficeEvent,
]);
export type KnownOfficeEvent = Static<typeof KnownOfficeEvent>;
