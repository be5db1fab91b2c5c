import { DEFAULT_MAX_ITERATIONS, type LoopDefinition, type LoopExecution, type LoopKit, type VerdictRecord } from './loop-types';

/** The description every loop task carries: what the loop is for, this step, and the loop's kit. */
export function loopTaskBrief(execution: LoopExecution, loop: LoopDefinition, stepLabel: string): string {
  const goal = loop.description || loop.name;
  const lines = [
    goal,
    '',
    `Step: ${stepLabel}`,
    `Loop goal: ${goal}`,
    `Completion condition: ${loop.stopCondition?.description || 'Complete and verify this step.'}`,
    `Iteration ${execution.iteration} of ${loop.maxIterations || DEFAULT_MAX_ITERATIONS}.`,
  ];
  if (loop.kit) lines.push('', 'LOOP KIT', ...kitLines(loop.kit));
  return lines.join('\n');
}

function kitLines(kit: LoopKit): string[] {
  const { automation, worktree, skill, connectors, subagents, memory } = kit;
  const lines = [
    `Automation: ${automation?.mode ?? ''}${automation?.value ? ` — ${automation.value}` : ''}`,
    `Worktree: ${worktree?.enabled ? worktree.strategy : 'disabled'}`,
    `Skills: ${names(skill?.names) || 'none selected'}`,
  ];
  if (skill?.instructions) lines.push(`Playbook: ${skill.instructions}`);
  lines.push(
    `Connectors available through Codex: ${names(connectors?.names) || 'managed by Codex'}`,
    `Subagents: ${subagents?.enabled ? `${subagents.maker || 'Maker'} + ${subagents.checker || 'Checker'}` : 'disabled'}`,
    `Memory: ${memory?.enabled ? memory.key || 'loop state' : 'session only'}`,
  );
  return lines;
}

/** A stored kit is not checked on loading, so a names list may be anything. */
function names(value: unknown): string {
  return Array.isArray(value) ? value.filter((n) => typeof n === 'string').join(', ') : '';
}

/** What a check's task is asked, after the loop's brief: a verdict the next iteration can act on. */
export function checkInstructions(): string {
  return [
    '',
    'CHECK',
    'Check the work done so far in this loop against the completion condition, independently of how it was made.',
    'Answer with your verdict only: "pass" when the condition is met, "fail" when it is not,',
    'with reasons that say what is wrong and what would fix it.',
  ].join('\n');
}

/** The reasons of the check that sent the run round again, for the work that corrects it. */
export function findingsLines(failed: VerdictRecord | undefined): string {
  if (!failed || failed.verdict !== 'fail') return '';
  const reasons = failed.reasons.length ? failed.reasons : ['No reasons were given.'];
  return ['', `CHECK FAILED IN ITERATION ${failed.iteration}`, ...reasons.map((reason) => `- ${reason}`), 'Correct the work so that it passes this check.'].join('\n');
}
