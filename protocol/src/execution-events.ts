import type { Static } from 'typebox';
import { Type } from './type.js';

/** How Codex may touch the workspace during one execution. */
export const SANDBOX_MODES = ['read-only', 'workspace-write'] as const;
export const SandboxMode = Type.Enum([...SANDBOX_MODES]);
export type SandboxMode = Static<typeof SandboxMode>;

/** The tool a worker uses: a shell command, an MCP server's tool, a built-in tool. */
export const ToolRef = Type.Object(
  {
    name: Type.String(),
    serverName: Type.Optional(Type.String()),
    command: Type.Optional(Type.String()),
  },
  { additionalProperties: true },
);
export type ToolRef = Static<typeof ToolRef>;

/** A file the execution created or changed. */
export const Artifact = Type.Object(
  {
    id: Type.String(),
    name: Type.String(),
    path: Type.Optional(Type.String()),
    kind: Type.Optional(Type.String()),
  },
  { additionalProperties: true },
);
export type Artifact = Static<typeof Artifact>;

const executionId = Type.String();
const message = Type.String();

export const ExecutionStarted = Type.Object({
  type: Type.Literal('started'),
  executionId,
  message,
  sandbox: SandboxMode,
  workspacePath: Type.String(),
});
export const ExecutionProgress = Type.Object({
  type: Type.Literal('progress'),
  executionId,
  message,
  /** Percent of the work done, when Codex's plan tells it. */
  progress: Type.Optional(Type.Union([Type.Number(), Type.Null()])),
});
export const ExecutionToolStarted = Type.Object({ type: Type.Literal('tool_started'), executionId, tool: ToolRef, message });
export const ExecutionToolCompleted = Type.Object({
  type: Type.Literal('tool_completed'),
  executionId,
  tool: ToolRef,
  message,
  status: Type.Optional(Type.String()),
});
export const ExecutionApproval = Type.Object({
  type: Type.Literal('approval'),
  executionId,
  approvalId: Type.String(),
  message,
  /** The Codex request behind it, e.g. item/commandExecution/requestApproval. */
  kind: Type.String(),
});
export const ExecutionArtifact = Type.Object({ type: Type.Literal('artifact'), executionId, artifact: Artifact, message });
export const ExecutionResult = Type.Object({ type: Type.Literal('result'), executionId, message });
export const ExecutionCompleted = Type.Object({
  type: Type.Literal('completed'),
  executionId,
  message,
  /** The tokens the turn used, when Codex reported them. */
  tokens: Type.Optional(Type.Integer({ minimum: 0 })),
});
export const ExecutionError = Type.Object({ type: Type.Literal('error'), executionId, message });

/** One line of the execution stream (newline-delimited JSON) of POST /local-api/executions. */
export const ExecutionEvent = Type.Union([
  ExecutionStarted,
  ExecutionProgress,
  ExecutionToolStarted,
  ExecutionToolCompleted,
  ExecutionApproval,
  ExecutionArtifact,
  ExecutionResult,
  ExecutionCompleted,
  ExecutionError,
]);
export type ExecutionEvent = Static<typeof ExecutionEvent>;
export type ExecutionEventType = ExecutionEvent['type'];
export type ExecutionEventOf<T extends ExecutionEventType> = Extract<ExecutionEvent, { type: T }>;
