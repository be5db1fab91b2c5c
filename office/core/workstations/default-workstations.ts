import type { WorkstationRecord } from '../types';

/**
 * The office's seven built-in workstations: two rows of desks with the
 * interaction points facing the aisle between them, where the workers stand.
 * Returns fresh records each call, because the registry mutates its list.
 */
export function defaultWorkstations(): WorkstationRecord[] {
  return [
    station('research-desk', 'Research Desk', 'research', -6, -3.7, -1.8),
    station('developer-desk', 'Developer Desk', 'development', 0, -3.7, -1.8),
    station('content-desk', 'Content Desk', 'content', 6, -3.7, -1.8),
    station('design-desk', 'Design Desk', 'design', -6, 4.2, 2.5),
    station('meeting-table', 'Meeting Table', 'meeting', 0, 4.2, 2.6),
    station('project-desk', 'Project Desk', 'project', 5.6, 4.2, 2.5),
    {
      ...station('it-support-desk', 'IT Support Desk', 'manager', -3.4, 4.2, 2.5),
      assignedWorkerId: 'miles',
      purpose: 'Workstation diagnostics, software maintenance, and connector health',
    },
  ];
}

export const DEFAULT_WORKSTATION_IDS: readonly string[] = defaultWorkstations().map((w) => w.id);

function station(
  id: string,
  name: string,
  type: WorkstationRecord['type'],
  x: number,
  z: number,
  interactionZ: number,
): WorkstationRecord {
  return {
    id,
    name,
    type,
    position: { x, y: 0, z },
    interactionPoint: { x, y: 0, z: interactionZ },
  };
}
