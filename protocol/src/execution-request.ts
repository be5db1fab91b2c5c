import type { Static } from 'typebox';
import { Type } from './type.js';
import { TASK_TYPES } from './task-types.js';
import { boundedText } from './common.js';
import { RESULT_FORMATS } from './verdict.js';

/** An inbox item handed to a task as context; the office sends its inbox records as they are. */
export const ContextItem = Type.Object({
  id: Type.Optional(boundedText(200)),
  type: Type.Optional(boundedText(50)),
  title: Type.Optional(boundedText(2000)),
  path: Type.Optional(boundedText(4096)),
  size: Type.Optional(Type.Number()),
  content: Type.Optional(boundedText(500_000)),
  source: Type.Optional(boundedText(2000)),
});
export type ContextItem = Static<typeof ContextItem>;

/** The body of POST /local-api/executions: one office task to run as one Codex turn. */
export const ExecutionRequestBody = Type.Object({
  executionId: Type.Optional(Type.String({ minLength: 1, maxLength: 200, pattern: '^[A-Za-z0-9._:-]+$' })),
  taskId: Type.Optional(boundedText(200)),
  workerId: Type.Optional(boundedText(200)),
  title: Type.String({ minLength: 1, maxLength: 2000 }),
  description: Type.Optional(boundedText(200_000)),
  taskType: Type.Optional(Type.Enum([...TASK_TYPES])),
  capability: Type.Optional(boundedText(200)),
  workspacePath: Type.Optional(boundedText(4096)),
  contextItems: Type.Optional(Type.Array(ContextItem, { maxItems: 200 })),
  /**
   * A follow-up: the execution whose Codex thread this one continues. Its
   * text (`description`, else `title`) is sent as a new turn of that thread,
   * in that execution's folder and sandbox.
   */
  continuesExecutionId: Type.Optional(Type.String({ minLength: 1, maxLength: 200, pattern: '^[A-Za-z0-9._:-]+$' })),
  /** The shape the turn's final answer must take ("verdict": a check's pass or fail with reasons). */
  resultFormat: Type.Optional(Type.Enum([...RESULT_FORMATS])),
});
export type ExecutionRequestBody = Static<typeof ExecutionRequestBody>;

export const APPROVAL_DECISIONS = ['approve', 'reject'] as const;
export type ApprovalDecision = (typeof APPROVAL_DECISIONS)[number];

/** The body of POST /local-api/executions/:id/approval. */
export const ApprovalBody = Type.Object({
  approvalId: Type.String({ minLength: 1, maxLength: 200 }),
  decision: Type.Enum([...APPROVAL_DECISIONS]),
});
export type ApprovalBody = Static<typeof ApprovalBody>;
