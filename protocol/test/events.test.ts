import { describe, expect, test } from 'vitest';
import Value from 'typebox/value';
import { ExecutionEvent } from '../src/execution-events.js';
import { KnownOfficeEvent } from '../src/office-events.js';
import { officeEventFamily, OFFICE_EVENT_TYPES } from '../src/office-event-families.js';

describe('execution events', () => {
  test.each([
    { type: 'started', executionId: 'e', message: 'Codex started “Fix”', sandbox: 'workspace-write', workspacePath: '/w' },
    { type: 'progress', executionId: 'e', message: 'Step 1 of 2: Read', progress: 0 },
    { type: 'progress', executionId: 'e', message: 'Codex is working on the task', progress: null },
    { type: 'progress', executionId: 'e', message: 'Retrying' },
    { type: 'tool_started', executionId: 'e', tool: { name: 'shell', command: 'ls' }, message: 'Running ls' },
    { type: 'tool_completed', executionId: 'e', tool: { name: 'tool', serverName: 'docs' }, message: 'docs → tool finished', status: 'completed' },
    { type: 'approval', executionId: 'e', approvalId: 'a', message: 'Codex asks', kind: 'item/commandExecution/requestApproval' },
    { type: 'artifact', executionId: 'e', artifact: { id: 'x', name: 'a.txt', path: '/w/a.txt', kind: 'add' }, message: 'Created a.txt' },
    { type: 'result', executionId: 'e', message: 'Done.' },
    { type: 'completed', executionId: 'e', message: 'Codex finished the task' },
    { type: 'error', executionId: 'e', message: 'Codex failed.' },
  ])('$type is a valid line', (event) => {
    expect(Value.Check(ExecutionEvent, event)).toBe(true);
  });

  test.each([
    ['an unknown type', { type: 'finished', executionId: 'e', message: 'x' }],
    ['a started line with another sandbox', { type: 'started', executionId: 'e', message: 'x', sandbox: 'danger-full-access', workspacePath: '/w' }],
    ['an approval without its id', { type: 'approval', executionId: 'e', message: 'x', kind: 'k' }],
    ['an artifact without a name', { type: 'artifact', executionId: 'e', artifact: { id: 'x' }, message: 'x' }],
  ])('%s is not', (_name, event) => {
    expect(Value.Check(ExecutionEvent, event)).toBe(false);
  });
});

test('what the MCP script reports is a known office event of the family the view acts on', () => {
  const reported = [
    { type: 'task.started', runtime: { id: 'codex', name: 'Codex' }, sessionId: 's', workerId: 'lena', title: 'Sketch the logo', taskType: 'design' },
    { type: 'tool.started', sessionId: 's', tool: 'figma', activity: 'Drawing', detail: 'frame 1' },
    { type: 'artifact.created', sessionId: 's', artifact: { title: 'logo.svg', path: '/w/logo.svg' }, activity: 'Created logo.svg' },
    { type: 'task.completed', sessionId: 's', result: 'Done', activity: 'Task completed' },
    { type: 'task.failed', sessionId: 's', detail: 'No access', activity: 'Task failed' },
  ];
  for (const event of reported) expect(Value.Check(KnownOfficeEvent, event), event.type).toBe(true);
  expect(reported.map((e) => officeEventFamily(e.type))).toEqual(['started', 'tool', 'artifact', 'completed', 'failed']);
  expect(Value.Check(KnownOfficeEvent, { type: 'artifact.created', artifact: { path: '/w/no-title' } })).toBe(false);
});

test.each([
  ['approval.requested', 'approval'],
  ['tool.completed', 'tool'],
  ['runtime.heartbeat', 'ignored'],
  ['lane.created', 'ignored'],
  ['subagent.started', 'ignored'],
  ['verification.passed', 'ignored'],
  ['plan.updated', 'activity'],
  ['', 'activity'],
])('office event type %s belongs to the %s family', (type, family) => {
  expect(officeEventFamily(type)).toBe(family);
});

test('every known office event type has a family of its own', () => {
  for (const type of OFFICE_EVENT_TYPES) expect(['activity', 'ignored']).not.toContain(officeEventFamily(type));
});
