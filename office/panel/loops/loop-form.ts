import { copyTemplateSteps, loopTemplate } from '../../core/loops/loop-templates';
import type { LoopDefinitionInput, LoopTriggerType } from '../../core/loops/loop-types';
import type { WorkerRecord } from '../../core/types';

/** The builder's nine steps: marker label and the title shown between Back and Next. */
export const LOOP_WIZARD_STEPS: readonly { marker: string; title: string }[] = [
  { marker: 'Template', title: 'Choose a loop template' },
  { marker: 'Purpose', title: 'Define the loop purpose' },
  { marker: 'Automation', title: '1. Automation — when should it run?' },
  { marker: 'Worktree', title: '2. Worktree — does it need isolated lanes?' },
  { marker: 'Skills', title: '3. Skills — which playbooks govern it?' },
  { marker: 'Connectors', title: '4. Connectors — what can Codex access?' },
  { marker: 'Subagents', title: '5. Subagents — who makes and checks?' },
  { marker: 'Memory', title: '6. Memory — where does state persist?' },
  { marker: 'Verify', title: 'Verification and safety limits' },
];
export const LOOP_LAST_STEP = LOOP_WIZARD_STEPS.length - 1;

/** The builder opens on this template when the user picks "Loop" from the category picker. */
export const FIRST_LOOP_TEMPLATE = 'goal-loop';

const DEFAULT_OWNER: Readonly<Record<string, string>> = {
  'goal-loop': 'alex',
  'maker-checker': 'alex',
  'build-test-fix': 'alex',
  'research-review-report': 'maya',
  'project-delivery': 'jordan',
  'scheduled-maintenance': 'miles',
};

/** What choosing a template writes into the form; every other field keeps what was typed. */
export interface LoopTemplatePresets {
  name: string;
  /** The Purpose field's hint; its text stays as typed. */
  goalHint: string;
  workerId: string;
  maxIterations: string;
  automationMode: LoopTriggerType;
  automationValue: string;
  worktreeEnabled: boolean;
  subagentsEnabled: boolean;
  connectors: string;
  skills: string;
  memoryKey: string;
}

export function loopTemplatePresets(templateId: string): LoopTemplatePresets | undefined {
  const template = loopTemplate(templateId);
  if (!template) return undefined;
  const maintenance = templateId === 'scheduled-maintenance';
  const githubFor = ['build-test-fix', 'project-delivery', 'scheduled-maintenance'];
  const skills: Record<string, string> = {
    'build-test-fix': 'project-dev-rules',
    'research-review-report': 'research-quality',
  };
  return {
    name: template.name,
    goalHint: template.description,
    workerId: DEFAULT_OWNER[templateId] ?? 'jordan',
    maxIterations: '3',
    automationMode: maintenance ? 'schedule' : 'manual',
    automationValue: maintenance ? 'weekly' : '',
    worktreeEnabled: templateId === 'build-test-fix' || templateId === 'project-delivery',
    subagentsEnabled: templateId === 'maker-checker',
    connectors: githubFor.includes(templateId) ? 'GitHub' : '',
    skills: skills[templateId] ?? '',
    memoryKey: `.loop/${templateId}-state`,
  };
}

const OPERATOR_TITLE: Readonly<Record<string, string>> = {
  jordan: 'Project Operator',
  alex: 'Development Operator',
  maya: 'Research Operator',
  lena: 'Design Operator',
  sam: 'Communications Operator',
  vera: 'Verification Operator',
  miles: 'IT Operator',
};
const BUILTIN_ORDER = Object.keys(OPERATOR_TITLE);

const ROLE_OPERATOR_TITLE: Readonly<Record<string, string>> = {
  researcher: 'Research Operator',
  developer: 'Development Operator',
  content: 'Communications Operator',
  designer: 'Design Operator',
  project: 'Project Operator',
};

/**
 * The Primary worker choices: the five lane workers, then Vera, Miles and the
 * office's custom workers, so a template's own owner (Miles for maintenance)
 * is always on the list.
 */
export function primaryWorkerOptions(workers: readonly WorkerRecord[]): { id: string; label: string }[] {
  const byId = new Map(workers.map((w) => [w.id, w]));
  const builtins = BUILTIN_ORDER.filter((id) => byId.has(id)).map((id) => byId.get(id)!);
  const custom = workers.filter((w) => !OPERATOR_TITLE[w.id]);
  return [...builtins, ...custom].map((w) => ({
    id: w.id,
    label: `${w.name} — ${OPERATOR_TITLE[w.id] ?? ROLE_OPERATOR_TITLE[w.role] ?? 'Operator'}`,
  }));
}

/** The submitted form: text fields as typed, tick boxes as booleans; absent fields are missing. */
export type LoopFormValues = Partial<Record<string, string | boolean>>;

/** Comma-separated names, trimmed, without empty entries. */
export function splitList(text: string | undefined): string[] {
  return (text ?? '')
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean);
}

const text = (v: LoopFormValues, name: string): string => {
  const value = v[name];
  return typeof value === 'string' ? value : '';
};
const ticked = (v: LoopFormValues, name: string): boolean => v[name] === true;
const numberOr = (v: LoopFormValues, name: string, fallback: number): number => {
  const value = Number.parseFloat(text(v, name));
  return Number.isFinite(value) ? value : fallback;
};
/** Empty text leaves the member out. */
const optional = (value: string): string | undefined => (value === '' ? undefined : value);

/** The definition the builder hands to the engine; none when the template id names no template. */
export function loopDefinitionFromForm(v: LoopFormValues): LoopDefinitionInput | undefined {
  const template = loopTemplate(text(v, 'templateId'));
  if (!template) return undefined;
  const mode = (['manual', 'schedule', 'event'] as const).find((m) => m === text(v, 'automationMode')) ?? 'manual';
  const trigger = text(v, 'automationValue');
  const memoryKey = optional(text(v, 'memoryKey'));
  const worktree = ticked(v, 'worktreeEnabled');
  return {
    name: typeof v.name === 'string' ? v.name.trim() : template.name,
    description: text(v, 'goal').trim(),
    templateId: template.id,
    ownerWorkerId: text(v, 'workerId') || 'jordan',
    trigger: {
      type: mode,
      ...(mode === 'schedule' ? { schedule: trigger } : {}),
      ...(mode === 'event' ? { event: trigger } : {}),
    },
    steps: copyTemplateSteps(template),
    stopCondition: { description: text(v, 'completionCondition').trim() },
    stateStore: { type: 'local', ...(memoryKey ? { key: memoryKey } : {}) },
    kit: {
      automation: { mode, ...(trigger ? { value: trigger } : {}) },
      worktree: { enabled: worktree, strategy: worktree ? 'isolated-per-lane' : 'shared' },
      skill: {
        names: splitList(text(v, 'skills')),
        ...(optional(text(v, 'skillInstructions')) ? { instructions: text(v, 'skillInstructions') } : {}),
      },
      connectors: { names: splitList(text(v, 'connectors')) },
      subagents: {
        enabled: ticked(v, 'subagentsEnabled'),
        maker: text(v, 'maker') || 'Maker',
        checker: text(v, 'checker') || 'Verifier',
      },
      memory: { enabled: ticked(v, 'memoryEnabled'), ...(memoryKey ? { key: memoryKey } : {}) },
    },
    maxIterations: numberOr(v, 'maxIterations', 3),
    maxRuntimeMinutes: numberOr(v, 'maxRuntimeMinutes', 30),
    requireApproval: ticked(v, 'requireApproval'),
    stopOnError: ticked(v, 'stopOnError'),
  };
}
