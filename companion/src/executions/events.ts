/** One line of the execution stream. */
export interface ToolRef {
  name: string;
  serverName?: string;
  [key: string]: unknown;
}

export interface Artifact {
  id: string;
  name: string;
  path?: string;
  kind?: string;
  [key: string]: unknown;
}

export type ExecutionEvent =
  | { type: 'started'; executionId: string; message: string; sandbox: string; workspacePath: string }
  | { type: 'progress'; executionId: string; message: string; progress?: number | null }
  | { type: 'tool_started'; executionId: string; tool: ToolRef; message: string }
  | { type: 'tool_completed'; executionId: string; tool: ToolRef; message: string; status?: string }
  | { type: 'approval'; executionId: string; approvalId: string; message: string; kind: string }
  | { type: 'artifact'; executionId: string; artifact: Artifact; message: string }
  | { type: 'result'; executionId: string; message: string }
  | { type: 'completed'; executionId: string; message: string }
  | { type: 'error'; executionId: string; message: string };
