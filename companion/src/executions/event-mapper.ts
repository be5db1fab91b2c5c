import { randomUUID } from 'node:crypto';
import path from 'node:path';
import type { Artifact, ExecutionEvent, ToolRef } from '@tellaro/protocol/execution-events';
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

function toolOf(item: any): ToolRef | null {
  switch (item?.type) {
    case 'commandExecution':
      return { name: 'shell', command: displayCommand(String(item.command ?? '')) };
    case 'mcpToolCall':
      return { name: String(item.tool), serverName: String(item.server) };
    case 'dynamicToolCall':
      return item.namespace ? { name: String(item.tool), serverName: String(item.namespace) } : { name: String(item.tool) };
    case 'webSearch':
      return { name: 'web_search' };
    case 'fileChange':
      return { name: 'apply_patch' };
    case 'imageGeneration':
      return { name: 'image_generation' };
    default:
      return null;
  }
}

function startedText(tool: ToolRef): string {
  if (tool.name === 'shell') return `Running ${shorten(String(tool.command))}`;
  if (tool.name === 'apply_patch') return 'Editing files';
  if (tool.name === 'web_search') return 'Searching the web';
  return tool.serverName ? `Using ${tool.serverName} → ${tool.name}` : `Using ${tool.name}`;
}

function completedText(tool: ToolRef, item: any): string {
  const failed = item.status === 'failed' || item.status === 'declined';
  if (tool.name === 'shell') {
    if (item.status === 'declined') return `Command declined: ${shorten(String(tool.command))}`;
    const exit = typeof item.exitCode === 'number' ? ` (exit code ${item.exitCode})` : '';
    return `Finished ${shorten(String(tool.command))}${exit}`;
  }
  const label = tool.serverName ? `${tool.serverName} → ${tool.name}` : tool.name;
  return failed ? `${label} failed` : `${label} finished`;
}

/**
 * Turns the notifications of one Codex turn into execution events. Keeps the
 * last agent message (the final answer) and the turn's outcome.
 */
export class TurnEventMapper {
  lastMessage = '';
  readonly reportedPaths = new Set<string>();
  outcome: { status: 'completed' } | { status: 'failed'; message: string } | null = null;
  private lastError: any = null;

  constructor(
    private readonly executionId: string,
    private readonly workspace: string,
    private readonly emit: Emit,
  ) {}

  handle(method: string, params: any): void {
    const id = this.executionId;
    switch (method) {
      case 'turn/started':
        this.emit({ type: 'progress', executionId: id, message: 'Codex is working on the task', progress: null });
        return;
      case 'turn/plan/updated': {
        // Codex's own plan gives a measurable share of the work done.
        const plan: Array<{ step: string; status: string }> = params?.plan ?? [];
        if (!plan.length) return;
        const done = plan.filter((s) => s.status === 'completed').length;
        const current = plan.find((s) => s.status === 'inProgress') ?? plan.find((s) => s.status === 'pending');
        const message = current ? `Step ${plan.indexOf(current) + 1} of ${plan.length}: ${shorten(current.step)}` : `All ${plan.length} steps done`;
        this.emit({ type: 'progress', executionId: id, message, progress: Math.round((100 * done) / plan.length) });
        return;
      }
      case 'item/started': {
        const tool = toolOf(params?.item);
        if (tool) this.emit({ type: 'tool_started', executionId: id, tool, message: startedText(tool) });
        return;
      }
      case 'item/completed':
        this.itemCompleted(params?.item);
        return;
      case 'error':
        if (params?.willRetry) {
          this.emit({ type: 'progress', executionId: id, message: `Retrying: ${shorten(params?.error?.message ?? '')}` });
        } else {
          this.lastError = params?.error ?? null;
        }
        return;
      case 'turn/completed': {
        const turn = params?.turn ?? {};
        if (turn.status === 'completed') this.outcome = { status: 'completed' };
        else if (turn.status === 'interrupted') this.outcome = { status: 'failed', message: 'The task was interrupted.' };
        else this.outcome = { status: 'failed', message: describeTurnError(turn.error ?? this.lastError) };
        return;
      }
    }
  }

  artifactFor(filePath: string, kind: string): Artifact {
    const absolute = path.resolve(this.workspace, filePath);
    return { id: randomUUID(), name: path.basename(absolute), path: absolute, kind };
  }

  reportArtifact(filePath: string, kind: string): void {
    const artifact = this.artifactFor(filePath, kind);
    if (this.reportedPaths.has(artifact.path!)) return;
    this.reportedPaths.add(artifact.path!);
    this.emit({ type: 'artifact', executionId: this.executionId, artifact, message: `Created ${artifact.name}` });
  }

  private itemCompleted(item: any): void {
    const id = this.executionId;
    if (!item) return;
    if (item.type === 'agentMessage') {
      const text = String(item.text ?? '').trim();
      if (text) {
        this.lastMessage = text;
        this.emit({ type: 'progress', executionId: id, message: shorten(text, 240) });
      }
      return;
    }
    if (item.type === 'reasoning') {
      const summary = (item.summary ?? []).join(' ').trim();
      if (summary) this.emit({ type: 'progress', executionId: id, message: shorten(summary, 240) });
      return;
    }
    const tool = toolOf(item);
    if (!tool) return;
    this.emit({ type: 'tool_completed', executionId: id, tool, message: completedText(tool, item), status: item.status });
    if (item.type === 'fileChange' && item.status === 'completed') {
      for (const change of item.changes ?? []) this.reportArtifact(String(change.path), String(change.kind?.type ?? change.kind ?? 'update'));
    }
    if (item.type === 'imageGeneration' && item.savedPath) this.reportArtifact(String(item.savedPath), 'image');
  }
}
