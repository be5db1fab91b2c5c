import { expect, test } from 'vitest';
import type { ExecutionEvent } from '@tellaro/protocol/execution-events';
import { TurnEventMapper } from '../src/executions/event-mapper.ts';
import type { ThreadItem, TurnPlanStep } from '../src/codex/protocol/v2/index.js';

const mapperInto = (events: ExecutionEvent[]) => new TurnEventMapper({ executionId: 'e', workspace: '/w', emit: (e) => events.push(e) });

// Notifications that the fake model cannot make Codex produce; the rest is covered against real Codex.
test.each<[TurnPlanStep[], { message: string; progress: number }]>([
  [
    [
      { step: 'Read the code', status: 'completed' },
      { step: 'Fix the bug', status: 'inProgress' },
      { step: 'Run the tests', status: 'pending' },
      { step: 'Write notes', status: 'pending' },
    ],
    { message: 'Step 2 of 4: Fix the bug', progress: 25 },
  ],
  [[{ step: 'Plan', status: 'pending' }], { message: 'Step 1 of 1: Plan', progress: 0 }],
  [[{ step: 'A', status: 'completed' }, { step: 'B', status: 'completed' }], { message: 'All 2 steps done', progress: 100 }],
])('a plan update becomes progress %#', (plan, expected) => {
  const events: ExecutionEvent[] = [];
  mapperInto(events).handle({ method: 'turn/plan/updated', params: { threadId: 't', turnId: 'u', explanation: null, plan } });
  expect(events).toEqual([{ type: 'progress', executionId: 'e', ...expected }]);
});

test('a completed file change reports each changed file once as an artifact', () => {
  const events: ExecutionEvent[] = [];
  const mapper = mapperInto(events);
  const item: ThreadItem = {
    type: 'fileChange',
    id: 'item-1',
    status: 'completed',
    changes: [
      { path: 'src/app.ts', kind: { type: 'update', move_path: null }, diff: '' },
      { path: '/w/NEW.md', kind: { type: 'add' }, diff: '' },
    ],
  };
  const where = { threadId: 't', turnId: 'u' };
  mapper.handle({ method: 'item/started', params: { ...where, item: { ...item, status: 'inProgress' }, startedAtMs: 1 } });
  mapper.handle({ method: 'item/completed', params: { ...where, item, completedAtMs: 2 } });
  mapper.reportArtifact('/w/src/app.ts', 'update');
  expect(events.map((e) => e.type)).toEqual(['tool_started', 'tool_completed', 'artifact', 'artifact']);
  expect(events.flatMap((e) => (e.type === 'artifact' ? [[e.artifact.name, e.artifact.path, e.message]] : []))).toEqual([
    ['app.ts', '/w/src/app.ts', 'Created app.ts'],
    ['NEW.md', '/w/NEW.md', 'Created NEW.md'],
  ]);
});
