import type { Vec3, WorkstationRecord } from '../../core/types';

export type WorkstationTemplateId = 'development' | 'research' | 'content' | 'design' | 'project' | 'meeting';

export interface WorkstationTemplate {
  id: WorkstationTemplateId;
  glyph: string;
  name: string;
  line: string;
}

export const WORKSTATION_TEMPLATES: readonly WorkstationTemplate[] = [
  { id: 'development', glyph: '</>', name: 'Development Desk', line: 'Code, repositories, and tests' },
  { id: 'research', glyph: '⌕', name: 'Research Desk', line: 'Web discovery and analysis' },
  { id: 'content', glyph: '✎', name: 'Communications Desk', line: 'Writing and client messaging' },
  { id: 'design', glyph: '◇', name: 'Design Studio', line: 'Visual and brand production' },
  { id: 'project', glyph: '↻', name: 'Project Desk', line: 'Planning and coordination' },
  { id: 'meeting', glyph: '◯', name: 'Meeting Table', line: 'Shared collaboration space' },
];

export const MAX_WORKSTATION_NAME = 50;
export const MAX_WORKSTATION_HANDLE = 30;

/** The creator's state while its dialog is open. */
export interface WorkstationSetup {
  step: 0 | 1 | 2 | 3;
  templateId: WorkstationTemplateId;
  name: string;
  handle: string;
  purpose: string;
  color: string;
  assignedWorkerId: string;
  tested: boolean;
}

export function newWorkstationSetup(): WorkstationSetup {
  return { step: 0, templateId: 'development', name: '', handle: '', purpose: '', color: '#5C4433', assignedWorkerId: '', tested: false };
}

export function templateOf(id: string): WorkstationTemplate {
  return WORKSTATION_TEMPLATES.find((t) => t.id === id) ?? WORKSTATION_TEMPLATES[0];
}

/** A stable id from what was typed: lower case, a-z 0-9 and single dashes, at most 30 characters. */
export function normaliseHandle(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9-]/g, '-')
    .replace(/-+/g, '-')
    .slice(0, MAX_WORKSTATION_HANDLE);
}

/** The values of the form, as the dialog's fields hold them. */
export interface WorkstationFormValues {
  name?: string;
  handle?: string;
  purpose?: string;
  color?: string;
  assignedWorkerId?: string;
}

/** Copies the form's values into the setup, trimmed, the handle normalised; absent fields keep what was there. */
export function copyFormValues(setup: WorkstationSetup, values: WorkstationFormValues): void {
  if (values.name !== undefined) setup.name = values.name.trim().slice(0, MAX_WORKSTATION_NAME);
  if (values.handle !== undefined) setup.handle = values.handle.trim();
  if (values.purpose !== undefined) setup.purpose = values.purpose.trim();
  if (values.color !== undefined) setup.color = values.color.trim();
  if (values.assignedWorkerId !== undefined) setup.assignedWorkerId = values.assignedWorkerId.trim();
  setup.handle = normaliseHandle(setup.handle);
}

/** The record the office adds, at the next free place. */
export function workstationRecord(setup: WorkstationSetup, place: { position: Vec3; interactionPoint: Vec3 }): WorkstationRecord {
  return {
    id: setup.handle,
    name: setup.name,
    type: setup.templateId,
    purpose: setup.purpose,
    color: setup.color,
    templateId: setup.templateId,
    ...(setup.assignedWorkerId ? { assignedWorkerId: setup.assignedWorkerId } : {}),
    position: { ...place.position },
    interactionPoint: { ...place.interactionPoint },
  };
}
