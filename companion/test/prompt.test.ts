import { describe, expect, test } from 'vitest';
import { composePrompt } from '../src/executions/prompt.ts';
import { sandboxFor } from '../src/executions/sandbox.ts';
import { describeTurnError } from '../src/executions/codex-errors.ts';

describe('sandbox by capability', () => {
  test.each([
    ['code.write', 'workspace-write'],
    ['repo.modify', 'workspace-write'],
    ['content.create', 'workspace-write'],
    ['design.create', 'workspace-write'],
    ['project.create', 'workspace-write'],
    ['code.read', 'read-only'],
    ['code.test', 'read-only'],
    ['repo.inspect', 'read-only'],
    ['design.review', 'read-only'],
    ['project.review', 'read-only'],
    ['web.search', 'read-only'],
    ['made.up', 'read-only'],
    [undefined, 'read-only'],
  ])('%s runs %s', (capability, sandbox) => {
    expect(sandboxFor(capability)).toBe(sandbox);
  });
});

test('the prompt references files in place and inlines notes and results', () => {
  const prompt = composePrompt(
    {
      title: 'Review the release',
      description: 'Check the notes against the code.',
      workerId: 'vera',
      taskType: 'project',
      capability: 'project.review',
      contextItems: [
        { type: 'file', title: 'Notes', path: '/w/notes.md', content: 'SHOULD NOT BE INLINED' },
        { type: 'folder', title: 'Repo', path: '/w/repo' },
        { type: 'note', title: 'Reminder', content: 'Mind the changelog.\nAnd the date.' },
        { type: 'result', title: 'Alex: Fix', content: 'Fixed the crash.' },
      ],
    },
    '/w',
    'read-only',
  );
  expect(prompt).toContain('You are vera, working in the project and loop engineering lane');
  expect(prompt).toContain('project.review');
  expect(prompt).toContain('Work in /w. This task is read-only');
  expect(prompt).toContain('Task: Review the release');
  expect(prompt).toContain('Check the notes against the code.');
  expect(prompt).toContain('- file "Notes": /w/notes.md');
  expect(prompt).toContain('- folder "Repo": /w/repo');
  expect(prompt).not.toContain('SHOULD NOT BE INLINED');
  expect(prompt).toContain('  Mind the changelog.\n  And the date.');
  expect(prompt).toContain('Fixed the crash.');
});

test.each([
  [{ message: 'bad key', codexErrorInfo: 'unauthorized' }, /^Codex is not signed in\. Run "codex login"/],
  [{ message: 'connect refused', codexErrorInfo: { httpConnectionFailed: { httpStatusCode: null } } }, /^Codex could not reach its model\. Codex said: connect refused$/],
  [{ message: 'boom', codexErrorInfo: 'internalServerError' }, /^The model service failed/],
  [{ message: 'odd', codexErrorInfo: 'other' }, /^Codex failed: odd$/],
  [{ message: '{"error":{"message":"No such tool.","type":"invalid_request_error"}}', codexErrorInfo: 'other' }, /^The model refused the request: No such tool\.$/],
  [{ message: 'unexpected status 503: {"error":{"message":"Try later."}}', codexErrorInfo: 'serverOverloaded' }, /^The model service failed while Codex was working\. Codex said: Try later\.$/],
  [{ message: '{"message":"Bad input"}' }, /^The model refused the request: Bad input$/],
  [{ message: '{not json' }, /^Codex failed: \{not json$/],
  [null, /^Codex failed without giving a reason\.$/],
])('turn error %j reads as plain words', (error, expected) => {
  expect(describeTurnError(error as any)).toMatch(expected);
});
