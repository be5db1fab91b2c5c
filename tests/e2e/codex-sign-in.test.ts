// Signing in to Codex from the office: the built office in Chromium, the real
// companion and the real Codex CLI, whose configured provider needs a sign-in
// it does not have. The Overview says so first, a brief is refused at once,
// and an API-key sign-in (which works offline) turns it into signed in.
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { nextToast, openPanelOffice, selectWorker, useInventoryItem, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
const KEY = 'sk-e2e-Zq81-key-never-shown';
const LONG = { timeout: 60_000 };

beforeAll(async () => {
  office = await openPanelOffice();
  // The provider OpenAI's own: Codex needs a sign-in, and there is none.
  fs.writeFileSync(path.join(office.companion.codexHome, 'config.toml'), 'model = "gpt-5"\n');
  await office.page.reload();
  await office.page.waitForSelector('#worker-panel [data-office-hub]', LONG);
});
afterAll(async () => {
  await office?.stop();
});

it('shows Codex not signed in first on the Overview, refuses a brief with its sentence, and signs in with an API key', async () => {
  const { page, companion } = office;
  const card = page.locator('[data-codex-account]');
  await expect.poll(() => card.getAttribute('data-codex-status'), LONG).toBe('not-signed-in');
  // Codex's state is the first thing the Overview says.
  expect(await page.$eval('[data-office-hub] .hub-content > *:first-child', (first) => first.hasAttribute('data-codex-account'))).toBe(true);
  expect(await card.locator('[data-codex-version]').textContent()).toMatch(/^Codex CLI \d+\.\d+\.\d+/);
  expect(await card.locator('[data-action="codex-sign-in"]').textContent()).toBe('Sign in to Codex');
  await office.shot('codex-1-not-signed-in');

  const before = companion.fakeModel.requests.length;
  await selectWorker(page, 'alex');
  await useInventoryItem(page, 'Testing');
  await page.fill('[name="brief"]', 'Fix the counter.');
  await page.fill('[name="workspace"]', office.project);
  const refused = await nextToast(page, 'Codex is not signed in. Sign in to Codex on the Overview, then brief again.');
  await page.click('[data-composer-form] button[type="submit"]');
  await refused.waitFor();
  // Before any task: no "assigned" toast, no run, and the Overview with the sign-in is on screen.
  expect(await page.locator('#toast-container .toast', { hasText: 'Task assigned to the team' }).count()).toBe(0);
  expect(await page.textContent('#metric-active')).toBe('0');
  await card.waitFor();
  expect(companion.fakeModel.requests.length).toBe(before);

  await page.fill('[data-codex-key-form] [name="codex-api-key"]', KEY);
  await page.click('[data-action="codex-api-key"]');
  await expect.poll(() => card.getAttribute('data-codex-status'), LONG).toBe('signed-in');
  expect(await card.textContent()).toContain('With an API key');
  expect(await page.inputValue('[data-codex-key-form] [name="codex-api-key"]').catch(() => '')).toBe('');
  await office.shot('codex-2-signed-in');
  // The key went to Codex and nowhere the office or the log shows.
  expect(companion.logs()).not.toContain(KEY);
  expect(await page.content()).not.toContain(KEY);

  await page.click('[data-action="codex-sign-out"]');
  await expect.poll(() => card.getAttribute('data-codex-status'), LONG).toBe('not-signed-in');
  expect(office.errors.filter((e) => !e.includes('409'))).toEqual([]);
});
