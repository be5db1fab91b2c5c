import { expect, test } from 'vitest';
import { CAPABILITIES, WRITING_CAPABILITIES, capabilityWrites } from '../src/capabilities.js';
import { executionApprovalPath, captureResultPath } from '../src/paths.js';

test('the catalogue holds 39 distinct capabilities and every writing one is among them', () => {
  expect(new Set(CAPABILITIES).size).toBe(39);
  for (const capability of WRITING_CAPABILITIES) expect(CAPABILITIES).toContain(capability);
});

test.each([
  ['code.write', true],
  ['repo.modify', true],
  ['content.create', true],
  ['design.create', true],
  ['project.create', true],
  ['workstation.repair', true],
  ['web.search', false],
  ['code.read', false],
  ['code.test', false],
  ['project.review', false],
  ['workstation.diagnose', false],
  ['email.send', false],
  ['made.up', false],
  [undefined, false],
])('%s writes: %s', (capability, writes) => {
  expect(capabilityWrites(capability)).toBe(writes);
});

test('ids in client paths are one encoded segment', () => {
  expect(executionApprovalPath('a/b c')).toBe('/local-api/executions/a%2Fb%20c/approval');
  expect(captureResultPath('../x')).toBe('/local-api/captures/..%2Fx/result');
});
