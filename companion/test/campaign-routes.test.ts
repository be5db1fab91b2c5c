import { afterAll, beforeAll, expect, test } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import { startTestApp, type TestApp } from './support.ts';

let app: TestApp;
beforeAll(async () => {
  app = await startTestApp();
});
afterAll(async () => {
  await app?.close();
});

test('the campaign state answers 304 to an unchanged poll and the new state after any change', async () => {
  const first = await app.api(ROUTES.campaignState);
  expect(first.status).toBe(200);
  const empty = await first.json();
  expect(empty).toMatchObject({ campaigns: [], operations: [], milestones: [] });
  expect(empty).not.toHaveProperty('connector');
  expect(empty).not.toHaveProperty('activeProject');
  const etag = first.headers.get('etag')!;
  expect(etag).toBeTruthy();

  const unchanged = await app.api(ROUTES.campaignState, { headers: { 'if-none-match': etag } });
  expect(unchanged.status).toBe(304);

  app.campaigns.create(
    { campaignType: 'document', title: 'Doc', objective: 'Write it.', workspacePath: app.workspace, mode: 'draft', allowExternalDelivery: false },
    [{ workerId: 'maya', title: 'Research', type: 'research', stage: 0 }],
  );
  const changed = await app.api(ROUTES.campaignState, { headers: { 'if-none-match': etag } });
  expect(changed.status).toBe(200);
  expect(changed.headers.get('etag')).not.toBe(etag);
  const state = await changed.json();
  expect(state.campaigns.map((c: any) => [c.title, c.status, c.mode])).toEqual([['Doc', 'active', 'draft']]);
  expect(state.operations.map((o: any) => [o.workerId, o.status])).toEqual([['maya', 'ready']]);
  expect(state.activeProject.projectRoot).toBe(app.workspace);
});
