// A full loop store before the office starts: 24 loop definitions and 1,000
// finished runs spread over them. The first loop holds its one task open (for
// the state-change figure); the second is the delivery loop with four lanes.
import { copyTemplateSteps, loopTemplate } from '../../../office/core/loops/loop-templates';
import type { LoopDefinition, LoopExecution } from '../../../office/core/loops/loop-types';
import { SettingsKeys } from '../../../office/core/settings';

export const HOLD_LOOP = 'bench-loop-0';
export const DELIVERY_LOOP = 'bench-loop-1';
const now = Date.now();
const at = (ms: number) => new Date(now - ms).toISOString();

const definitions: LoopDefinition[] = Array.from({ length: 24 }, (_, i) => {
  const templateId = i === 1 ? 'project-delivery' : 'goal-loop';
  return {
    id: `bench-loop-${i}`,
    name: i === 0 ? 'Bench hold' : i === 1 ? 'Bench delivery' : `Bench loop ${i}`,
    description: `Bench loop number ${i}, kept busy to fill the store.`,
    templateId,
    ownerWorkerId: 'alex',
    trigger: { type: 'manual' },
    steps: i === 0 ? [{ id: 'work', type: 'codex.task', name: 'Held work', config: {} }] : copyTemplateSteps(loopTemplate(templateId)!),
    stopCondition: { description: 'Done and verified.' },
    stateStore: { type: 'local', key: `.loop/bench-${i}` },
    kit: {
      automation: { mode: 'manual' },
      worktree: { enabled: false, strategy: 'shared' },
      skill: { names: ['project-dev-rules'] },
      connectors: { names: ['GitHub'] },
      subagents: { enabled: false, maker: 'Maker', checker: 'Verifier' },
      memory: { enabled: true, key: `.loop/bench-${i}` },
    },
    maxIterations: 3,
    maxRuntimeMinutes: 240,
    stopOnError: true,
    status: 'completed',
    createdAt: at(86_400_000),
    updatedAt: at(3_600_000),
  };
});

const executions: LoopExecution[] = Array.from({ length: 1000 }, (_, i) => ({
  id: `bench-run-${i}`,
  loopId: `bench-loop-${i % 24}`,
  status: i % 7 === 0 ? 'failed' : 'completed',
  iteration: 1,
  startedAt: at((1000 - i) * 60_000),
  updatedAt: at((1000 - i) * 60_000 - 30_000),
  completedAt: at((1000 - i) * 60_000 - 30_000),
  taskIds: [`bench-task-${i}-a`, `bench-task-${i}-b`],
  artifactIds: [],
  state: { stepIndex: 3, work: 'complete', verify: 'verified', lastResult: `Result of run ${i}: three files changed.` },
  currentStepId: 'done',
  currentWorkerId: 'alex',
  currentTool: 'Codex',
  ...(i % 7 === 0 ? { error: 'Loop task failed' } : {}),
}));

localStorage.clear();
localStorage.setItem(SettingsKeys.loops, JSON.stringify(definitions));
localStorage.setItem(SettingsKeys.loopExecutions, JSON.stringify(executions));
