import type { TaskType } from './task-types.js';

/** A built-in worker as runtimes name it in office events (`workerId`). */
export interface BuiltinOfficeWorker {
  /** The permanent id; renaming a worker in the office never changes it. */
  readonly id: string;
  /** The name the office starts with (the user may rename the worker). */
  readonly name: string;
  /** The task type of the worker's own lane, which picks the desk it walks to. */
  readonly taskType: TaskType;
  /** The employee commands a user types in Codex to give this worker a task, first the main one. */
  readonly commands: readonly string[];
}

/**
 * The workers every office has. Workers the user adds, and aliases the user
 * gives, live only in the office view.
 */
export const BUILTIN_OFFICE_WORKERS: readonly BuiltinOfficeWorker[] = [
  { id: 'maya', name: 'Maya', taskType: 'research', commands: ['research'] },
  { id: 'alex', name: 'Alex', taskType: 'development', commands: ['dev', 'development'] },
  { id: 'sam', name: 'Sam', taskType: 'content', commands: ['content'] },
  { id: 'lena', name: 'Lena', taskType: 'design', commands: ['design'] },
  { id: 'jordan', name: 'Justin', taskType: 'project', commands: ['project', 'plan'] },
  { id: 'vera', name: 'Vera', taskType: 'project', commands: ['verify'] },
  { id: 'miles', name: 'Miles', taskType: 'development', commands: ['it', 'support'] },
];

/**
 * The built-in worker a user's words name: its id or its starting name, in any
 * letter case, with or without a leading "@" (so "@Justin" is jordan).
 */
export function findBuiltinOfficeWorker(text: string): BuiltinOfficeWorker | undefined {
  const handle = text.trim().toLowerCase().replace(/^@/, '');
  return BUILTIN_OFFICE_WORKERS.find((worker) => worker.id === handle || worker.name.toLowerCase() === handle);
}
