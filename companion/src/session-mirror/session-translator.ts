import type { KnownOfficeEvent } from '@tellaro/protocol/office-events';

/** What a session file tells about the session, as far as it has been read. */
export interface MirroredSession {
  id?: string;
  cwd?: string;
  /** True once the session called the office's own tools: it reports itself, so it is not mirrored. */
  selfReporting: boolean;
  /** Between a turn's start and its first user message: the message names the task. */
  awaitingTitle: boolean;
  /**
   * The turn's start, held until the model's first answer shows whether the
   * session reports itself through the office's tools (then it is dropped).
   */
  heldStart?: MirrorEvent;
}

type WithoutReporter<E> = E extends unknown ? Omit<E, 'runtime' | 'sessionId' | 'workerId'> : never;
/** An office event before the mirror says whose it is. */
export type MirrorEvent = WithoutReporter<KnownOfficeEvent>;

const OFFICE_SERVER = 'mcp__quorvane_manager';
const TITLE_LENGTH = 80;

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;
const text = (value: unknown) => (typeof value === 'string' ? value : undefined);

function title(message: string): string {
  const first = message.trim().split('\n')[0] ?? '';
  return first.length > TITLE_LENGTH ? `${first.slice(0, TITLE_LENGTH - 1)}…` : first;
}

/** The text of a user message item, in either of the forms Codex writes. */
function userMessageText(payload: Record<string, unknown>): string | undefined {
  if (payload.type === 'user_message') return text(payload.message);
  if (payload.type !== 'item_completed' || !isObject(payload.item) || payload.item.type !== 'UserMessage') return undefined;
  const parts = Array.isArray(payload.item.content) ? payload.item.content : [];
  return parts.map((part) => (isObject(part) ? (text(part.text) ?? '') : '')).join('');
}

function toolActivity(payload: Record<string, unknown>): { tool: string; activity?: string } {
  const name = text(payload.name) ?? 'tool';
  if (name === 'exec_command' || name === 'shell') {
    try {
      const args = JSON.parse(text(payload.arguments) ?? '{}') as { cmd?: unknown; command?: unknown };
      const command = Array.isArray(args.command) ? args.command.join(' ') : text(args.cmd) ?? text(args.command);
      return { tool: 'shell', activity: command ? `Running ${title(command)}` : undefined };
    } catch {
      return { tool: 'shell' };
    }
  }
  const namespace = text(payload.namespace);
  return { tool: namespace ? `${namespace.replace(/^mcp__/, '')}.${name}` : name };
}

/**
 * Turns one record of a Codex session file into the office events it stands
 * for. Records of kinds it does not know, or that do not parse, are skipped.
 */
export function translateRecord(session: MirroredSession, line: string): MirrorEvent[] {
  let record: unknown;
  try {
    record = JSON.parse(line);
  } catch {
    return [];
  }
  if (!isObject(record) || !isObject(record.payload)) return [];
  const payload = record.payload;

  if (record.type === 'session_meta') {
    session.id = text(payload.id) ?? session.id;
    session.cwd = text(payload.cwd) ?? session.cwd;
    return [];
  }
  if (session.selfReporting) return [];

  if (record.type === 'response_item' && payload.type === 'function_call') {
    if (text(payload.namespace) === OFFICE_SERVER) {
      session.selfReporting = true;
      session.heldStart = undefined;
      return [];
    }
    const { tool, activity } = toolActivity(payload);
    return [...release(session), { type: 'tool.started', tool, ...(activity ? { activity } : {}) }];
  }
  if (record.type === 'response_item' && payload.type === 'message' && payload.role === 'assistant') return release(session);
  if (record.type !== 'event_msg') return [];
  if (payload.type === 'task_started') {
    session.awaitingTitle = true;
    return [];
  }
  const message = userMessageText(payload);
  if (message !== undefined && session.awaitingTitle) {
    session.awaitingTitle = false;
    session.heldStart = { type: 'task.started', title: title(message) || 'Codex session', ...(session.cwd ? { workspacePath: session.cwd } : {}) };
    return [];
  }
  if (payload.type === 'task_complete') {
    const result = text(payload.last_agent_message);
    return [...release(session), { type: 'task.completed', activity: 'Task completed', ...(result ? { result } : {}) }];
  }
  if (payload.type === 'turn_aborted') {
    return [...release(session), { type: 'task.failed', activity: 'Task stopped', detail: 'The Codex turn was stopped.' }];
  }
  return [];
}

function release(session: MirroredSession): MirrorEvent[] {
  const held = session.heldStart;
  session.heldStart = undefined;
  return held ? [held] : [];
}
