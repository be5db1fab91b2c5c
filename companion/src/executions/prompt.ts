import type { ContextItem, ExecutionRequestBody } from '@tellaro/protocol/execution-request';
import type { SandboxMode } from '@tellaro/protocol/execution-events';
import type { TaskType } from '@tellaro/protocol/task-types';

const LANES: Readonly<Record<TaskType, string>> = {
  research: 'research',
  development: 'development',
  content: 'content and communications',
  design: 'design',
  project: 'project and loop engineering',
};

function contextLine(item: ContextItem): string {
  const title = item.title || item.path || 'Untitled';
  const kind = item.type ?? 'note';
  // Files and folders stay where they are: Codex reads them in place.
  if ((kind === 'file' || kind === 'folder' || kind === 'link') && item.path) {
    return `- ${kind} "${title}": ${item.path}`;
  }
  const body = item.content ?? item.path ?? '';
  return `- ${kind} "${title}":\n${body
    .split('\n')
    .map((line) => `  ${line}`)
    .join('\n')}`;
}

/** The text of the Codex turn for one office task. */
export function composePrompt(
  request: ExecutionRequestBody,
  workspace: string,
  sandbox: SandboxMode,
  /** What the workspace's installed tools add for this worker. */
  toolLines: readonly string[] = [],
): string {
  const worker = request.workerId || 'an office worker';
  const lane = request.taskType ? LANES[request.taskType] : 'general';
  const parts = [
    `You are ${worker}, working in the ${lane} lane of the Tellaro office.`,
    ...(request.capability ? [`This task needs the capability ${request.capability}.`] : []),
    `Work in ${workspace}.` +
      (sandbox === 'read-only' ? ' This task is read-only: do not change files.' : ''),
    ...toolLines,
    '',
    `Task: ${request.title}`,
  ];
  if (request.description && request.description.trim() && request.description.trim() !== request.title.trim()) {
    parts.push('', 'Brief:', request.description.trim());
  }
  const items = request.contextItems ?? [];
  if (items.length) parts.push('', 'Context:', ...items.map(contextLine));
  parts.push('', 'When you are done, answer with a short summary of the outcome.');
  return parts.join('\n');
}
