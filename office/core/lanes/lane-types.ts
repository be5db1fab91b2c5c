import type { TaskType } from '../types';

/** A quick template; square brackets in the brief mark what the user fills in. */
export interface BriefPreset {
  name: string;
  brief: string;
}

export interface LaneAction {
  id: string;
  name: string;
  description: string;
  icon: string;
  requiredCapabilities: string[];
  enabled: boolean;
  presets?: BriefPreset[];
}

export type SkillLevel = 'Basic' | 'Intermediate' | 'Advanced' | 'Expert';

export interface LaneSkill {
  id: string;
  name: string;
  icon: string;
  capabilities: string[];
  status: 'available';
  level: SkillLevel;
}

export type LaneToolStatus = 'connected' | 'available' | 'requires_setup';

export interface LaneTool {
  id: string;
  name: string;
  icon: string;
  status: LaneToolStatus;
  capabilities: string[];
}

/** What one worker offers the panel: its caption, task type, actions, skills, tools and home desk. */
export interface LaneProfile {
  id: string;
  name: string;
  /** The lane caption shown under the worker's name. */
  role: string;
  taskType: TaskType;
  tags: string[];
  defaultWorkstationId?: string;
  description?: string;
  actions: LaneAction[];
  skills: LaneSkill[];
  tools: LaneTool[];
}

/** Stored beside a custom worker: which lane it copied and what it is for. */
export interface CustomProfileRecord {
  sourceId?: string;
  purpose?: string;
}
