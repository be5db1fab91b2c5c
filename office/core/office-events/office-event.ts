/** An office event as the companion reports it; every field is optional and checked on use. */
export interface OfficeEvent {
  type?: unknown;
  lane?: { workerId?: unknown; workspacePath?: unknown; worktreePath?: unknown };
  workerId?: unknown;
  task?: { title?: unknown };
  title?: unknown;
  taskType?: unknown;
  description?: unknown;
  runtime?: { id?: unknown; name?: unknown };
  workspacePath?: unknown;
  worktreePath?: unknown;
  projectId?: unknown;
  projectRoot?: unknown;
  outputRoot?: unknown;
  executionRoot?: unknown;
  sessionId?: unknown;
  tool?: unknown;
  activity?: unknown;
  detail?: unknown;
  artifact?: { title?: unknown; path?: unknown; [key: string]: unknown };
  result?: unknown;
}

/** A value counts as given only when it is non-empty text. */
export function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** Families that describe the runtime's own bookkeeping, not a worker's work. */
const IGNORED_PREFIXES = ['runtime.', 'lane.', 'subagent.', 'verification.'];

export function isIgnoredType(type: string): boolean {
  return IGNORED_PREFIXES.some((prefix) => type.startsWith(prefix));
}
