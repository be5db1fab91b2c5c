import type { WorkerRole } from '../../core/types';

export interface AgentTemplate {
  id: WorkerRole;
  title: string;
  description: string;
  glyph: string;
  color: string;
  /** The built-in lane a new worker of this template copies. */
  sourceLane: string;
}

export const AGENT_TEMPLATES: readonly AgentTemplate[] = [
  { id: 'researcher', title: 'Research Operator', description: 'Web research, analysis, and source-backed reports', glyph: '⌕', color: '#33CDB7', sourceLane: 'maya' },
  { id: 'developer', title: 'Development Operator', description: 'Code, repositories, tests, and automation', glyph: '</>', color: '#668CFF', sourceLane: 'alex' },
  { id: 'content', title: 'Communications Operator', description: 'Writing, email, announcements, and summaries', glyph: '✎', color: '#FF8A66', sourceLane: 'sam' },
  { id: 'designer', title: 'Design Operator', description: 'Visual design, imagery, UI, and brand assets', glyph: '◇', color: '#D14FE1', sourceLane: 'lena' },
  { id: 'project', title: 'Project Operator', description: 'Planning, delegation, projects, and loops', glyph: '↻', color: '#4EAF75', sourceLane: 'jordan' },
];

export const CREATOR_SWATCHES = ['#33CDB7', '#668CFF', '#FF8A66', '#D14FE1', '#4EAF75', '#FFC847', '#FF4F9A', '#31B8E8'] as const;

export const CREATOR_STEPS = ['Choose template', 'Identity', 'Appearance', 'Loadout', 'Test & create'] as const;

export const MAX_HANDLE = 28;

export function agentTemplate(id: string): AgentTemplate {
  return AGENT_TEMPLATES.find((t) => t.id === id) ?? AGENT_TEMPLATES[0];
}

/** A typed handle as a permanent id: "@My Agent!" becomes "my-agent-". */
export function normaliseHandle(text: string): string {
  return text
    .toLowerCase()
    .replace(/^@/, '')
    .replace(/[^a-z0-9-]/g, '-')
    .replace(/-+/g, '-')
    .slice(0, MAX_HANDLE);
}

export interface AgentCreatorState {
  step: number;
  templateId: WorkerRole;
  name: string;
  handle: string;
  color: string;
  purpose: string;
  tested: boolean;
}

export function initialCreatorState(): AgentCreatorState {
  return { step: 0, templateId: 'researcher', name: '', handle: '', color: '#33CDB7', purpose: '', tested: false };
}
