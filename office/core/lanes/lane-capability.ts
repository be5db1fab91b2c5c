import { TASK_TYPE_CAPABILITY } from '../roster/task-routing';
import type { LaneAction, LaneProfile } from './lane-types';

export type LaneCapability = { ok: true; capability: string } | { ok: false; message: string };

export interface CapableWorker {
  name: string;
  capabilities: readonly string[];
}

const holdsAll = (worker: CapableWorker, action: LaneAction) =>
  action.requiredCapabilities.length > 0 && action.requiredCapabilities.every((c) => worker.capabilities.includes(c));

/**
 * The capability a task from a worker's lane requires, which also decides
 * whether its run may write (the companion runs review and diagnosis
 * read-only). A worker holding its task type's capability works under that
 * capability. A lane whose worker does not (the verifier, the IT technician)
 * does the narrower work its action names: the action's first capability,
 * when the worker holds all of them; without an action (a hand-off), the
 * first enabled action the worker can do. Otherwise the work is refused.
 */
export function laneCapability(worker: CapableWorker, profile: LaneProfile, action?: LaneAction): LaneCapability {
  const typeCapability = TASK_TYPE_CAPABILITY[profile.taskType];
  if (worker.capabilities.includes(typeCapability)) return { ok: true, capability: typeCapability };
  const candidates = action ? [action] : profile.actions.filter((a) => a.enabled);
  const doable = candidates.find((a) => holdsAll(worker, a));
  if (doable) return { ok: true, capability: doable.requiredCapabilities[0] };
  return { ok: false, message: `${worker.name} lacks the required capability` };
}
