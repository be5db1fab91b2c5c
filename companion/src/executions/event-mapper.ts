import { randomUUID } from 'node:crypto';
import path from 'node:path';
import type { Artifact, ExecutionEvent, ToolRef } from '@tellaro/protocol/execution-events';
import type { ServerNotification } from '../codex/protocol/index.js';
import type { ThreadItem, TurnError, TurnPlanStep } from '../codex/protocol/v2/index.js';
import { describeTurnError } from './codex-errors.js';

type Emit = (event: ExecutionEvent) => void;

const shorten = (text: string, max = 160) => {
  const one = text.replace(/\s+/g, ' ').trim();
  return one.length > max ? `${one.slice(0, max - 1)}…` : one;
};

/** Strips the login-shell wrapper Codex puts around commands, for display. */
function displayCommand(command: string): string {
  const match = /^\/bin\/(?:ba|z)?sh -l?c '([\s\S]*)'$/.exec(command);
  return match ? match[1].replace(/'\\''/g, "'") : command;
}

/** The tool an item stands for, or null for items that are no tool use (messages, reasoning, …). */
function toolOf(item: ThreadItem): ToolRef | null {
  switch (item.type) {
    case 'commandExecution':
      return { name: 'shell', command: displayCommand(item.command) };
    case 'mcpToolCall':
      return { name: item.tool, serverName: item.server };
    case 'dynamicToolCall':
      return item.namespace ? { name: item.tool, serverName: item.namespace } : { name: item.tool };
    case 'webSearch':
      return { name: 'web_search' };
    case 'fileChange':
      return { name: 'apply_patch' };
    case 'imageGeneration':
      return { name: 'image_generation' };
    case 'userMessage':
    case 'hookPrompt':
    case 'agentMessage':
    case 'functionCallOutput':
    case 'plan':
    case 'reasoning':
    case 'collabAgentToolCall':
    case 'subAgentActivity':
    case 'imageView':
    case 'sleep':
    case 'enteredReviewMode':
    case 'exitedReviewMode':
    case 'contextCompaction':
      return null;
    default:
      // An item type a newer Codex added: the compiler flags it here once the types are regenerated.
      item satisfies never;
      return null;
  }
}

/** The outcome Codex gives a finished item, where it gives one (a web search has none). */
function statusOf(item: ThreadItem): string | undefined {
  return 'status' in item && typeof item.status === 'string' ? item.status : undefined;
}

function startedText(tool: ToolRef): string {
  if (tool.name === 'shell') return `Running ${shorten(String(tool.command))}`;
  if (tool.name === 'apply_patch') return 'Editing files';
  if (tool.name === 'web_search') return 'Searching the web';
  return tool.serverName ? `Using ${tool.serverName} → ${tool.name}` : `Using ${tool.name}`;
}

function completedText(tool: ToolRef, item: ThreadItem): string {
  const status = statusOf(item);
  const failed = status === 'failed' || status === 'declined';
  if (tool.name === 'shell') {
    if (status === 'declined') return `Command declined: ${shorten(String(tool.command))}`;
    const exit = item.type === 'commandExecution' && typeof item.exitCode === 'number' ? ` (exit code ${item.exitCode})` : '';
    return `Finished ${shorten(String(tool.command))}${exit}`;
  }
  const label = tool.serverName ? `${tool.serverName} → ${tool.name}` : tool.name;
  return failed ? `${label} failed` : `${label} finished`;
}

/** Codex's own plan gives a measurable share of the work done. */
function planProgress(plan: readonly TurnPlanStep[]): { message: string; progress: number } | null {
  if (!plan.length) return null;
  const done = plan.filter((s) => s.status === 'completed').length;
  const current = plan.find((s) => s.status === 'inProgress') ?? plan.find((s) => s.status === 'pending');
  const message = current ? `Step ${plan.indexOf(current) + 1} of ${plan.length}: ${shorten(current.step)}` : `All ${plan.length} steps done`;
  return { message, progress: Math.round((100 * done) / plan.length) };
}

export interface TurnEventMapperOptions {
  executionId: string;
  workspace: string;
  emit: Emit;
}

/**
 * Turns the notifications of one Codex turn into execution events. Keeps the
 * last agent message (the final answer) and the turn's outcome.
 */
export class TurnEventMapper {
  lastMessage = '';
  readonly reportedPaths = new Set<string>();
  outcome: { status: 'completed' } | { status: 'failed'; message: string } | null = null;
  private lastError: TurnError | null = null;
  private readonly executionId: string;
  private readonly workspace: string;
  private readonly emit: Emit;

  constructor(options: TurnEventMapperOptions) {
    this.executionId = options.executionId;
    this.workspace = options.workspace;
    this.emit = options.emit;
  }

  /** Notifications not named here (deltas, token counts, …) say nothing the office shows. */
  handle(notification: ServerNotification): void {
    const id = this.executionId;
    switch (notification.method) {
      case 'turn/started':
        this.emit({ type: 'progress', executionId: id, message: 'Codex is working on the task', progress: null });
        return;
      case 'turn/plan/updated': {
        const step = planProgress(notification.params.plan);
        if (step) this.emit({ type: 'progress', executionId: id, ...step });
        return;
      }
      case 'item/started': {
        const tool = toolOf(notification.params.item);
        if (tool) this.emit({ type: 'tool_started', executionId: id, tool, message: startedText(tool) });
        return;
      }
      case 'item/completed':
        this.itemCompleted(notification.params.item);
        return;
      case 'error':
        if (notification.params.willRetry) {
          this.emit({ type: 'progress', executionId: id, message: `Retrying: ${shorten(notification.params.error.message)}` });
        } else {
          this.lastError = notification.params.error;
        }
        return;
      case 'turn/completed':
        this.outcome = this.turnOutcome(notification.params.turn);
        return;
    }
  }

  artifactFor(filePath: string, kind: string): Artifact & { path: string } {
    const absolute = path.resolve(this.workspace, filePath);
    return { id: randomUUID(), name: path.basename(absolute), path: absolute, kind };
  }

  reportArtifact(filePath: string, kind: string): void {
    const artifact = this.artifactFor(filePath, kind);
    if (this.reportedPaths.has(artifact.path)) return;
    this.reportedPaths.add(artifact.path);
    this.emit({ type: 'artifact', executionId: this.executionId, artifact, message: `Created ${artifact.name}` });
  }

  private turnOutcome(turn: { status: 'completed' | 'interrupted' | 'failed' | 'inProgress'; error: TurnError | null }): TurnEventMapper['outcome'] {
    switch (turn.status) {
      case 'completed':
        return { status: 'completed' };
      case 'interrupted':
        return { status: 'failed', message: 'The task was interrupted.' };
      case 'failed':
      case 'inProgress':
        return { status: 'failed', message: describeTurnError(turn.error ?? this.lastError) };
      default:
        turn.status satisfies never;
        return { status: 'failed', message: describeTurnError(turn.error ?? this.lastError) };
    }
  }

  private itemCompleted(item: ThreadItem): void {
    const id = this.executionId;
    if (item.type === 'agentMessage') {
      const text = item.text.trim();
      if (text) {
        this.lastMessage = text;
        this.emit({ type: 'progress', executionId: id, message: shorten(text, 240) });
      }
      return;
    }
    if (item.type === 'reasoning') {
      const summary = item.summary.join(' ').trim();
      if (summary) this.emit({ type: 'progress', executionId: id, message: shorten(summary, 240) });
      return;
    }
    const tool = toolOf(item);
    if (!tool) return;
    const status = statusOf(item);
    this.emit({ type: 'tool_completed', executionId: id, tool, message: completedText(tool, item), ...(status ? { status } : {}) });
    if (item.type === 'fileChange' && item.status === 'completed') {
      for (const change of item.changes) this.reportArtifact(change.path, change.kind.type);
    }
    if (item.type === 'imageGeneration' && item.savedPath) this.reportArtifact(item.savedPath, 'image');
  }
}
