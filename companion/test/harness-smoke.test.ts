import { afterAll, beforeAll, expect, test } from 'vitest';
import { startCompanion, type RunningCompanion } from '../../tests/support/companion-harness.ts';
import { message } from '../../tests/fake-model/server.ts';
import { readEvents } from './ndjson.ts';

let companion: RunningCompanion;
beforeAll(async () => {
  companion = await startCompanion();
});
afterAll(async () => {
  await companion?.stop();
});

test('the built companion runs a task through Codex against the fake model', async () => {
  companion.fakeModel.enqueue(message('Hello from the fake model.'));
  const response = await companion.api('/local-api/executions', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ executionId: crypto.randomUUID(), title: 'Say hello', description: 'Say hello', taskType: 'research', capability: 'web.search', workerId: 'maya' }),
  });
  expect(response.status).toBe(200);
  const events = await readEvents(response);
  expect(events.map((e) => e.type)).toContain('completed');
  expect(events.find((e) => e.type === 'result')?.message).toBe('Hello from the fake model.');
});
