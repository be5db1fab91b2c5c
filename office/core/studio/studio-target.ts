/** The kinds of things the studio edits; a target id is the kind, ":" and the key. */
export type StudioTargetKind = 'worker' | 'station' | 'surface' | 'asset';

export interface StudioTarget {
  kind: StudioTargetKind;
  key: string;
}

const KINDS: ReadonlySet<string> = new Set(['worker', 'station', 'surface', 'asset']);

/** The room's editable surfaces, by mesh name. */
export const SURFACE_NAMES = ['floor', 'back-wall', 'side-wall'] as const;

export function targetId(kind: StudioTargetKind, key: string): string {
  return `${kind}:${key}`;
}

export function parseTargetId(id: string): StudioTarget | undefined {
  const colon = id.indexOf(':');
  if (colon < 0) return undefined;
  const kind = id.slice(0, colon);
  const key = id.slice(colon + 1);
  return KINDS.has(kind) && key ? { kind: kind as StudioTargetKind, key } : undefined;
}

/** "back-wall" → "Back Wall". */
export function surfaceTitle(key: string): string {
  return key
    .split('-')
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ');
}

/** Whether a mesh name belongs to a workstation's desk: the id itself or the id and "-". */
export function belongsToWorkstation(meshName: string, workstationId: string): boolean {
  if (meshName.startsWith('debug-')) return false;
  return meshName === workstationId || meshName.startsWith(`${workstationId}-`);
}
