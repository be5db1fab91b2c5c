/** The five kinds of work the office routes to a lane. */
export const TASK_TYPES = ['research', 'development', 'content', 'design', 'project'] as const;

export type TaskType = (typeof TASK_TYPES)[number];

export function isTaskType(value: unknown): value is TaskType {
  return typeof value === 'string' && (TASK_TYPES as readonly string[]).includes(value);
}
