import { expect, test } from 'vitest';
import { TurnEventMapper } from '../src/executions/event-mapper.ts';

// Notifications that the fake model cannot make Codex produce; the rest is covered against real Codex.
test.each([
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
  const events: any[] = [];
  new TurnEventMapper('e', '/w', (e) => events.push(e)).handle('turn/plan/updated', { plan });
  expect(events).toEqual([{ type: 'progress', executionId: 'e', ...expected }]);
});

test('a completed file change reports each changed file once as an artifact', () => {
  const events: any[] = [];
  const mapper = new TurnEventMapper('e', '/w', (e) => events.push(e));
  const item = {
    type: 'fileChange',
    status: 'completed',
    changes: [
      { path: 'src/app.ts', kind: { type: 'update' }, diff: '' },
      { path: '/w/NEW.md', kind: { type: 'add' }, diff: '' },
    ],
  };
  mapper.handle('item/started', { item: { ...item, status: 'inProgress' } });
  mapper.handle('item/completed', { item });
  mapper.reportArtifact('/w/src/app.ts', 'update');
  expect(events.map((e) => e.type)).toEqual(['tool_started', 'tool_completed', 'artifact', 'artifact']);
  expect(events.filter((e) => e.type === 'artifact').map((e) => [e.artifact.name, e.artifact.path, e.message])).toEqual([
    ['app.ts', '/w/src/app.ts', 'Created app.ts'],
    ['NEW.md', '/w/NEW.md', 'Created NEW.md'],
  ]);
});
