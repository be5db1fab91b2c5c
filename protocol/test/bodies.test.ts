import { describe, expect, test } from 'vitest';
import Value from 'typebox/value';
import { ApprovalBody, ExecutionRequestBody } from '../src/execution-request.js';
import { OfficeEventEnvelope } from '../src/office-events.js';
import { CaptureRequestBody, CaptureResultBody } from '../src/captures.js';
import { OpenWorkspaceBody } from '../src/pickers.js';

/** What the office's Codex adapter sends: every field, context items as inbox records. */
const officeBody = {
  executionId: '6f1c2a9e-3b7d-4c1e-9a55-0d2f7b8e4c11',
  taskId: 'task-1',
  workerId: 'alex',
  title: 'Fix the crash on start',
  description: 'It crashes when the config is missing.',
  taskType: 'development',
  capability: 'repo.modify',
  workspacePath: '/home/you/Projects/my-app',
  contextItems: [
    { id: 'i1', createdAt: 1_700_000_000_000, workerId: 'alex', type: 'file', title: 'log.txt', path: '/tmp/log.txt', size: 120 },
    { id: 'i2', createdAt: 1_700_000_000_001, workerId: 'alex', type: 'result', title: 'Maya: Research', content: 'Findings', sourceWorkerId: 'maya', sourceTaskId: 't0' },
  ],
};

describe('the execution request body', () => {
  test('accepts what the office sends, and a bare title', () => {
    expect(Value.Check(ExecutionRequestBody, officeBody)).toBe(true);
    expect(Value.Check(ExecutionRequestBody, { title: 'Say hello' })).toBe(true);
  });

  test.each([
    ['no title', { description: 'no title' }],
    ['an empty title', { title: '' }],
    ['context items that are not a list', { title: 't', contextItems: 'file.txt' }],
    ['a context item that is not an object', { title: 't', contextItems: ['file.txt'] }],
    ['an execution id with a slash', { title: 't', executionId: '../x' }],
    ['an unknown task type', { title: 't', taskType: 'gardening' }],
    ['more than 200 context items', { title: 't', contextItems: Array.from({ length: 201 }, () => ({})) }],
    ['a workspace path longer than any real one', { title: 't', workspacePath: `/${'a'.repeat(4096)}` }],
  ])('refuses %s', (_name, body) => {
    expect(Value.Check(ExecutionRequestBody, body)).toBe(false);
  });
});

test.each([
  [{ approvalId: 'a1', decision: 'approve' }, true],
  [{ approvalId: 'a1', decision: 'reject' }, true],
  [{ approvalId: 'a1', decision: 'maybe' }, false],
  [{ approvalId: '', decision: 'approve' }, false],
  [{ decision: 'approve' }, false],
])('approval body %j → %s', (body, valid) => {
  expect(Value.Check(ApprovalBody, body)).toBe(valid);
});

test.each([
  [{ type: 'tool.started', workerId: 'lena', tool: 'Figma' }, true],
  [{ type: 'runtime.heartbeat' }, true],
  [{ type: 'something.new', nested: { any: ['thing'] } }, true],
  [{ detail: 'no type' }, false],
  [{ type: '' }, false],
  [{ type: 'x'.repeat(201) }, false],
  [{ type: 7 }, false],
  [[{ type: 'x' }], false],
])('office event %j → %s', (event, valid) => {
  expect(Value.Check(OfficeEventEnvelope, event)).toBe(valid);
});

test.each([
  [CaptureRequestBody, { kind: 'recording', options: { durationSeconds: 3, fps: 24 } }, true],
  [CaptureRequestBody, { kind: 'screenshot' }, true],
  [CaptureRequestBody, { kind: 'movie' }, false],
  [CaptureRequestBody, { kind: 'screenshot', options: 'png' }, false],
  [CaptureResultBody, { dataUrl: 'data:image/png;base64,AAAA', metadata: { width: 1440 } }, true],
  [CaptureResultBody, { dataUrl: '' }, false],
  [OpenWorkspaceBody, { workspacePath: '/home/you' }, true],
  [OpenWorkspaceBody, {}, false],
])('%#: capture and picker bodies', (schema, body, valid) => {
  expect(Value.Check(schema, body)).toBe(valid);
});
