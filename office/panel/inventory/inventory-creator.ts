import type { CustomInventoryItem, InventoryCategory } from './inventory-model';

export interface CreatorTemplate {
  category: InventoryCategory;
  id: string;
  glyph: string;
  name: string;
  detail: string;
  /** For tools the provider. */
  description: string;
}

export const CREATOR_TEMPLATES: readonly CreatorTemplate[] = [
  { category: 'skill', id: 'research-brief', glyph: '⌕', name: 'Research Brief', detail: 'Find and synthesize credible evidence', description: 'Research and summarize a topic with verified sources.' },
  { category: 'skill', id: 'code-review', glyph: '</>', name: 'Code Review', detail: 'Review quality, risks, and correctness', description: 'Inspect code changes and report prioritized findings.' },
  { category: 'skill', id: 'brand-voice', glyph: '✦', name: 'Brand Voice', detail: 'Apply consistent messaging rules', description: 'Write and edit content using the approved brand voice.' },
  { category: 'skill', id: 'qa-checklist', glyph: '✓', name: 'QA Checklist', detail: 'Verify work against acceptance criteria', description: 'Check completed work systematically before delivery.' },
  { category: 'skill', id: 'project-plan', glyph: '◇', name: 'Project Planning', detail: 'Turn goals into executable milestones', description: 'Break an objective into owners, dependencies, risks, and completion criteria.' },
  { category: 'skill', id: 'client-comms', glyph: '✉', name: 'Client Communications', detail: 'Create clear client-ready updates', description: 'Write concise professional updates with decisions and next actions.' },
  { category: 'tool', id: 'codex', glyph: '▣', name: 'Codex', detail: 'Code, analysis, and local execution', description: 'OpenAI Codex' },
  { category: 'tool', id: 'web-search', glyph: '⌕', name: 'Web Search', detail: 'Current research and source retrieval', description: 'Web Search' },
  { category: 'tool', id: 'github', glyph: '◉', name: 'GitHub', detail: 'Repositories, issues, and pull requests', description: 'GitHub' },
  { category: 'tool', id: 'gmail', glyph: '✉', name: 'Gmail', detail: 'Email search, drafting, and replies', description: 'Gmail' },
  { category: 'tool', id: 'calendar', glyph: '▤', name: 'Calendar', detail: 'Scheduling and availability', description: 'Calendar' },
  { category: 'tool', id: 'local-files', glyph: '▱', name: 'Local Files', detail: 'Read and organize workspace files', description: 'Local Files' },
];

export const CREATOR_STEP_TITLES = ['Choose a template', 'Name and purpose', 'Configure', 'Test', 'Review & save'];
export const LAST_STEP = 4;

export interface CreatorFields {
  creatorTemplateId?: string;
  name?: string;
  description?: string;
  instructions?: string;
  provider?: string;
  capability?: string;
  test?: string;
  testStatus?: 'passed' | 'failed';
}

export interface CreatorState {
  /** The worker the item is made for: it is saved under this worker, whoever is shown by then. */
  workerId: string;
  category: InventoryCategory;
  step: number;
  fields: CreatorFields;
}

export const kindLabel = (category: InventoryCategory): string => (category === 'skill' ? 'Skill' : 'Tool');

export function startCreator(category: InventoryCategory, workerId: string): CreatorState {
  return { workerId, category, step: 0, fields: {} };
}

export function chooseTemplate(state: CreatorState, templateId: string): void {
  const t = CREATOR_TEMPLATES.find((c) => c.id === templateId && c.category === state.category);
  if (!t) return;
  state.fields.creatorTemplateId = t.id;
  state.fields.name = t.name;
  if (state.category === 'skill') {
    state.fields.description = t.description;
    state.fields.instructions = t.description;
    state.fields.capability = t.detail;
  } else {
    state.fields.description = t.detail;
    state.fields.capability = t.detail;
    state.fields.provider = t.description || t.name;
  }
}

/** Fields of one step: form name, label, whether required, multi-line, placeholder. */
export interface CreatorField {
  key: keyof CreatorFields;
  label: string;
  required: boolean;
  multiline: boolean;
  placeholder: string;
}

export function stepFields(state: CreatorState): CreatorField[] {
  const skill = state.category === 'skill';
  switch (state.step) {
    case 1:
      return [
        { key: 'name', label: 'Name', required: true, multiline: false, placeholder: `Name this ${state.category}` },
        { key: 'description', label: 'Purpose', required: true, multiline: true, placeholder: 'What should it accomplish?' },
      ];
    case 2:
      return skill
        ? [
            { key: 'instructions', label: 'Playbook instructions', required: true, multiline: true, placeholder: 'Rules, conventions, and procedure' },
            { key: 'capability', label: 'Used for', required: false, multiline: false, placeholder: 'Research, coding, design...' },
          ]
        : [
            { key: 'provider', label: 'Tool available through Codex', required: true, multiline: false, placeholder: 'GitHub, Linear, custom MCP...' },
            { key: 'capability', label: 'Capability', required: false, multiline: false, placeholder: 'What can it do?' },
          ];
    case 3:
      return [{ key: 'test', label: 'Verification test', required: true, multiline: true, placeholder: 'How should Tellaro verify this works?' }];
    default:
      return [];
  }
}

export type CaptureOutcome = { ok: true } | { ok: false; toast?: string; invalidField?: keyof CreatorFields };

/**
 * Leaving a step forward: a template must be chosen on step 0, required fields
 * must be filled; then the step's values are copied in, trimmed.
 */
export function captureStep(state: CreatorState, values: Partial<Record<keyof CreatorFields, string>>): CaptureOutcome {
  if (state.step === 0 && !state.fields.creatorTemplateId) return { ok: false, toast: 'Choose a template to continue' };
  const fields = stepFields(state);
  const missing = fields.find((f) => f.required && !(values[f.key] ?? '').trim());
  if (missing) return { ok: false, invalidField: missing.key };
  for (const f of fields) (state.fields as Record<string, string>)[f.key] = (values[f.key] ?? '').trim();
  return { ok: true };
}

export function runCreatorTest(state: CreatorState): boolean {
  const f = state.fields;
  const passed = Boolean(f.name && f.description && f.test && (state.category === 'skill' || f.provider));
  f.testStatus = passed ? 'passed' : 'failed';
  return passed;
}

export function creatorItem(state: CreatorState, now: number): CustomInventoryItem {
  return {
    id: `${state.category}-${now}`,
    category: state.category,
    name: state.fields.name ?? '',
    description: state.fields.description ?? '',
  };
}
