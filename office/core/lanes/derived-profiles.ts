import { roleLaneLabel, roleSourceWorkerId } from '../roster/roles';
import { SettingsKeys, type Settings } from '../settings';
import type { CustomProfileRecord, LaneProfile } from './lane-types';

export const DEFAULT_CUSTOM_PURPOSE = 'Custom office operator';

export interface LaneOwner {
  id: string;
  name: string;
  role: string;
}

/** A worker's stored lane source and purpose; missing or unreadable counts as empty. */
export function readCustomProfileRecord(settings: Settings, workerId: string): CustomProfileRecord {
  const stored = settings.readJson<unknown>(SettingsKeys.customProfile(workerId), {});
  if (!stored || typeof stored !== 'object') return {};
  const { sourceId, purpose } = stored as Record<string, unknown>;
  return {
    sourceId: typeof sourceId === 'string' ? sourceId : undefined,
    purpose: typeof purpose === 'string' ? purpose : undefined,
  };
}

/**
 * A deep copy of the source lane carrying the worker's identity. Later changes
 * to the copy (its default desk, say) never reach the source.
 */
export function deriveLaneProfile(source: LaneProfile, owner: LaneOwner, purpose?: string): LaneProfile {
  const copy = structuredClone(source);
  copy.id = owner.id;
  copy.name = owner.name;
  copy.role = roleLaneLabel(owner.role) ?? source.role;
  copy.description = purpose || DEFAULT_CUSTOM_PURPOSE;
  return copy;
}

/** The lane a custom worker copies: its stored source, else its role's built-in lane. */
export function sourceLaneId(owner: LaneOwner, record: CustomProfileRecord): string | undefined {
  return record.sourceId || roleSourceWorkerId(owner.role);
}
