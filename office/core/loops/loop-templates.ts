import type { LoopLane, LoopStep } from './loop-types';

export interface LoopTemplate {
  id: string;
  name: string;
  description: string;
  icon: string;
  category: string;
  steps: readonly LoopStep[];
}

const step = (id: string, type: string, name: string, workerId?: string): LoopStep => ({
  id,
  type,
  name,
  config: workerId ? { workerId } : {},
});

/** A step that checks the work before it: its task answers with a verdict. */
const check = (id: string, type: string, name: string, workerId?: string): LoopStep => {
  const made = step(id, type, name, workerId);
  return { ...made, config: { ...made.config, verdict: true } };
};

/**
 * The checks of each template by step id, also for loops saved before steps
 * carried the flag: their copied steps are found here.
 */
export const TEMPLATE_CHECKS: Readonly<Record<string, readonly string[]>> = {
  'goal-loop': ['done'],
  'maker-checker': ['checker'],
  'build-test-fix': ['test'],
};

const DELIVERY_LANES: readonly LoopLane[] = [
  { id: 'research', name: 'Research lane', workerId: 'maya', task: 'Research the project requirements and evidence.' },
  { id: 'design', name: 'Design lane', workerId: 'lena', task: 'Prepare the visual and experience direction.' },
  { id: 'development', name: 'Development lane', workerId: 'alex', task: 'Implement the approved technical work.' },
  {
    id: 'communication',
    name: 'Communication lane',
    workerId: 'sam',
    task: 'Prepare the project communication and delivery copy.',
  },
];

export const LOOP_TEMPLATES: readonly LoopTemplate[] = [
  {
    id: 'goal-loop',
    name: 'Goal Loop',
    description: 'Work until a verifiable goal is complete',
    icon: '↻',
    category: 'General',
    steps: [step('work', 'codex.task', 'Codex work'), step('verify', 'verify', 'Verify completion'), check('done', 'condition', 'Completion check')],
  },
  {
    id: 'maker-checker',
    name: 'Maker + Checker',
    description: 'Create work, verify independently, then correct',
    icon: '✓',
    category: 'Quality',
    steps: [step('maker', 'worker.task', 'Maker', 'alex'), check('checker', 'worker.task', 'Checker', 'jordan'), step('verify', 'verify', 'Pass check')],
  },
  {
    id: 'build-test-fix',
    name: 'Build → Test → Fix',
    description: 'Build, test, and repair with a hard iteration limit',
    icon: '⚙',
    category: 'Development',
    steps: [step('build', 'worker.task', 'Build', 'alex'), check('test', 'codex.task', 'Run tests', 'alex'), step('verify', 'verify', 'Tests pass')],
  },
  {
    id: 'research-review-report',
    name: 'Research → Review → Report',
    description: 'Research until evidence is sufficient, then report',
    icon: '⌕',
    category: 'Research',
    steps: [step('research', 'worker.task', 'Research', 'maya'), step('review', 'verify', 'Review findings'), step('report', 'worker.task', 'Create report', 'maya')],
  },
  {
    id: 'project-delivery',
    name: 'Project Delivery Loop',
    description: 'Coordinate specialists in parallel toward a project objective',
    icon: '◇',
    category: 'Projects',
    steps: [
      step('plan', 'worker.task', 'Plan work', 'jordan'),
      { id: 'parallel-delivery', type: 'delegate', name: 'Parallel specialist lanes', config: { lanes: [...DELIVERY_LANES] } },
      step('review', 'verify', 'Review synchronized project status'),
      step('report', 'worker.task', 'Project status report', 'jordan'),
    ],
  },
  {
    id: 'scheduled-maintenance',
    name: 'Scheduled Maintenance',
    description: 'Audit workstation, software, and connector health with approval-gated repairs',
    icon: '⏱',
    category: 'Automation',
    steps: [
      step('inspect', 'worker.task', 'Inspect workstation health', 'miles'),
      step('diagnose', 'worker.task', 'Diagnose detected issues', 'miles'),
      step('approve', 'human_approval', 'Approve proposed repairs'),
      step('act', 'codex.task', 'Perform approved maintenance', 'miles'),
      step('verify', 'verify', 'Verify workstation health'),
      step('report', 'write_state', 'Record result'),
    ],
  },
];

export function loopTemplate(templateId: string): LoopTemplate | undefined {
  return LOOP_TEMPLATES.find((t) => t.id === templateId);
}

/** A definition owns its steps: a deep copy, so editing one never edits the template. */
export function copyTemplateSteps(template: LoopTemplate): LoopStep[] {
  return structuredClone(template.steps) as LoopStep[];
}
