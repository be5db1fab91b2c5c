/** A workstation every office has, as plans name it in `worker.assign` and `tool.assign`. */
export interface BuiltinOfficeWorkstation {
  readonly id: string;
  readonly name: string;
  readonly type: string;
}

/** The office's seven built-in desks; the view builds them, the companion only needs to know they exist. */
export const BUILTIN_OFFICE_WORKSTATIONS: readonly BuiltinOfficeWorkstation[] = [
  { id: 'research-desk', name: 'Research Desk', type: 'research' },
  { id: 'developer-desk', name: 'Developer Desk', type: 'development' },
  { id: 'content-desk', name: 'Content Desk', type: 'content' },
  { id: 'design-desk', name: 'Design Desk', type: 'design' },
  { id: 'meeting-table', name: 'Meeting Table', type: 'meeting' },
  { id: 'project-desk', name: 'Project Desk', type: 'project' },
  { id: 'it-support-desk', name: 'IT Support Desk', type: 'manager' },
];
