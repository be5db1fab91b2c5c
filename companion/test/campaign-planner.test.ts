import { expect, test } from 'vitest';
import { CAMPAIGN_TYPES } from '@tellaro/protocol/campaigns';
import { BUILTIN_OFFICE_WORKERS } from '@tellaro/protocol/office-workers';
import { planOperations } from '../src/campaigns/planner.ts';

const workers = new Set(BUILTIN_OFFICE_WORKERS.map((worker) => worker.id));

test.each(CAMPAIGN_TYPES)('the %s plan can run: stages from 0 without gaps, built-in workers, snake_case types', (type) => {
  const plan = planOperations(type);
  const stages = [...new Set(plan.map((step) => step.stage))].sort((a, b) => a - b);
  expect(stages).toEqual(stages.map((_, index) => index));
  for (const step of plan) {
    expect(workers, step.title).toContain(step.workerId);
    expect(step.type).toMatch(/^[a-z]+(_[a-z]+)*$/);
  }
  // One worker runs one operation at a time, so a stage never gives a worker two.
  for (const stage of stages) {
    const inStage = plan.filter((step) => step.stage === stage).map((step) => step.workerId);
    expect(new Set(inStage).size, `stage ${stage}`).toBe(inStage.length);
  }
});

test('a software campaign is planned, built and tested by jordan and alex', () => {
  const plan = planOperations('software');
  expect(plan.filter((step) => step.workerId === 'alex').map((step) => step.type)).toEqual(['implementation', 'tests']);
  expect(plan[0]).toMatchObject({ workerId: 'jordan', stage: 0 });
});
