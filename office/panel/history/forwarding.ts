import { laneCapability } from '../../core/lanes/lane-capability';
import type { InboxItem, TaskRecord, WorkerRecord } from '../../core/types';
import type { LaneProfile, OnTask, PanelWorkerRegistry } from '../collaborators';
import type { InboxStore } from '../inbox/inbox-store';
import type { Dialogs } from '../shared/dialogs';

/** Finds a coworker by permanent id, display name or alias; "@" and letter case don't matter. */
export function matchWorker(answer: string, workers: PanelWorkerRegistry): WorkerRecord | undefined {
  const wanted = answer.trim().toLowerCase().replace(/^@/, '');
  if (!wanted) return undefined;
  return workers
    .getAll()
    .map((c) => c.record)
    .find(
      (w) => w.id === wanted || w.name.toLowerCase() === wanted || workers.getAliases(w.id).includes(wanted),
    );
}

/** What is being forwarded: a task or a campaign job, already reduced to its parts. */
export interface ForwardedWork {
  id: string;
  title: string;
  result: string;
  /** Path stored on the inbox item. */
  itemPath?: string;
  /** Workspace of the dependent task. */
  workspacePath?: string;
  defaultInstruction: string;
}

export interface ForwardDeps {
  workers: PanelWorkerRegistry;
  inbox: InboxStore;
  profileOf(workerId: string): LaneProfile | undefined;
  onTask: OnTask;
  notify(message: string, tone: 'info' | 'success'): void;
  dialogs: Dialogs;
}

export function taskWork(task: TaskRecord): ForwardedWork {
  return {
    id: task.id,
    title: task.title,
    result: task.result ?? '',
    itemPath: task.workspacePath,
    workspacePath: task.workspacePath,
    defaultInstruction: `Continue the work using ${task.title} as context.`,
  };
}

/**
 * Hands finished work to a coworker's Inbox and, if the user wants, queues a
 * dependent task for that coworker with the new item as its only context.
 * Returns the created inbox item, if any.
 */
export function forwardWork(work: ForwardedWork, fromWorkerId: string, deps: ForwardDeps): InboxItem | undefined {
  const answer = deps.dialogs.prompt('Forward to which employee? Enter a name, permanent ID, or alias:');
  if (answer === null || !answer.trim()) return undefined;
  const target = matchWorker(answer, deps.workers);
  if (!target) {
    deps.notify(`No employee matches ${answer}`, 'info');
    return undefined;
  }
  const item = deps.inbox.add(target.id, {
    type: 'result',
    title: work.title,
    content: work.result,
    path: work.itemPath,
    sourceWorkerId: fromWorkerId,
    sourceTaskId: work.id,
  });
  if (!deps.dialogs.confirm(`Added to ${target.name}'s Inbox. Create a dependent task now?`)) {
    deps.notify(`Forwarded to ${target.name}'s Inbox`, 'success');
    return item;
  }
  const instruction = deps.dialogs.prompt('What should the coworker do with this context?', work.defaultInstruction);
  const text = instruction?.trim();
  if (!text) return item;
  const profile = deps.profileOf(target.id);
  const capability = profile ? laneCapability(target, profile) : undefined;
  if (capability && !capability.ok) {
    deps.notify(capability.message, 'info');
    return item;
  }
  deps.onTask(
    `Handoff: ${text.slice(0, 64)}`,
    text,
    profile?.taskType ?? 'project',
    work.workspacePath,
    target.id,
    [item],
    capability?.capability,
  );
  deps.notify(`${target.name}'s Codex lane received the handoff`, 'success');
  return item;
}
