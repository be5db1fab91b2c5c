// Stopping a worker's run from the panel, end to end: the built office in
// Chromium, the real companion running the real Codex CLI against the fake
// model. A turn that runs `sleep` is stopped from the Stop button, and nothing
// of it may keep running; a queued task is removed before it starts; a page
// reload during a turn ends it too, and the task says why it failed.
import { randomInt } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { processesMatching } from '../../companion/test/processes.ts';
import { execCommand, hang, message } from '../fake-model/server.ts';
import { afterCodex, openPanelOffice, selectWorker, toast, useInventoryItem, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
const LONG = { timeout: 90_000 };

beforeAll(async () => {
  office = await openPanelOffice();
});

afterAll(async () => {
  await office?.stop();
});

async function brief(text: string) {
  const { page } = office;
  await useInventoryItem(page, 'Software Development');
  await page.fill('[name="brief"]', text);
  await page.fill('[name="workspace"]', office.project);
  await page.click('[data-composer-form] button[type="submit"]');
}

describe('Stop in the worker panel', () => {
  it('ends the running turn’s processes at once, fails the task as stopped, and removes a queued task', async () => {
    const { page, companion } = office;
    // A number no other process on the machine is sleeping for.
    const seconds = 7000 + randomInt(100_000);
    // Codex leaves a long command running and asks the model again after a while: that turn then waits.
    companion.fakeModel.enqueueFor('Wait for the build.', execCommand(`sleep ${seconds}`), hang());

    // Everything the companion's Codex runs carries its CODEX_HOME; before the run, only the companion does.
    const codexProcesses = () => processesMatching(`CODEX_HOME=${companion.codexHome}`, 'environ');
    const before = codexProcesses();
    await selectWorker(page, 'alex');
    await brief('Wait for the build.');
    await brief('Then tidy up the README.');
    await page.click('[data-view="activity"]');
    // The sandbox wrapper and the shell carry the command line too.
    await afterCodex(office, expect.poll(() => processesMatching(`sleep ${seconds}`).length, LONG).toBeGreaterThan(0));

    const queued = page.locator('[data-queued-task]');
    await expect.poll(() => queued.allTextContents(), { timeout: 10_000 }).toEqual([expect.stringContaining('Write Code: Then tidy up the README.')]);
    await queued.locator('[data-action="task-remove"]').click();
    // The software-rendered scene may hold the panel's next frame back for a while.
    await expect.poll(() => queued.count(), { timeout: 10_000 }).toBe(0);
    await office.shot('stop-1-running');

    await page.click('[data-action="task-stop"]');
    await toast(page, 'Alex: Stopped by you').waitFor();
    // The companion ends the whole process tree of the turn: the command, its sandbox, Codex.
    await expect.poll(() => processesMatching(`sleep ${seconds}`), { timeout: 10_000 }).toEqual([]);
    // Nothing the turn started is left (the account's app-server, there before the brief, may come and go).
    await expect.poll(() => codexProcesses().filter((pid) => !before.includes(pid)), { timeout: 10_000 }).toEqual([]);
    await office.shot('stop-2-stopped');

    await page.click('[data-view="work"]');
    const card = page.locator('.wp-work-card', { hasText: 'Write Code: Wait for the build.' });
    await expect.poll(() => card.locator('small').first().textContent(), { timeout: 10_000 }).toContain('failed');
    // The removed task stays in the history, failed.
    expect(await page.locator('.wp-work-card', { hasText: 'Then tidy up the README.' }).locator('small').first().textContent()).toContain('failed');

    // The worker takes the next task as usual.
    companion.fakeModel.enqueue(message('Tidied.'));
    await brief('Tidy up after all.');
    await afterCodex(office, toast(page, 'Alex completed “Write Code: Tidy up after all.”').waitFor(LONG));
    // The browser's favicon guess is the one resource nobody serves; anything else failing is listed by address.
    expect(office.errors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });

  it('ends a running turn when the page reloads, and the task says the page was reloaded while it ran', async () => {
    const { page, companion } = office;
    const seconds = 7000 + randomInt(100_000);
    companion.fakeModel.enqueueFor('Wait for the deploy.', execCommand(`sleep ${seconds}`), hang());
    const codexProcesses = () => processesMatching(`CODEX_HOME=${companion.codexHome}`, 'environ');
    const before = codexProcesses();
    await selectWorker(page, 'alex');
    await brief('Wait for the deploy.');
    await afterCodex(office, expect.poll(() => processesMatching(`sleep ${seconds}`).length, LONG).toBeGreaterThan(0));

    await page.reload();
    await page.waitForSelector('#worker-panel [data-office-hub], #worker-panel .wp-details', { timeout: 60_000 });
    // The run's stream closed with the page: the companion ends the turn's whole process tree.
    await expect.poll(() => processesMatching(`sleep ${seconds}`), { timeout: 10_000 }).toEqual([]);
    await expect.poll(codexProcesses, { timeout: 10_000 }).toEqual(before);

    await selectWorker(page, 'alex');
    await page.click('[data-view="work"]');
    const card = page.locator('.wp-work-card', { hasText: 'Write Code: Wait for the deploy.' });
    expect(await card.locator('small').first().textContent()).toContain('failed');
    await card.locator('strong').click();
    await page.waitForSelector('#result-dialog:not([hidden])');
    expect(await page.textContent('#result-status')).toBe('failed');
    expect(await page.textContent('#result-text')).toBe('Failed: The office page was reloaded while this task ran');
    await page.keyboard.press('Escape');
  });
});
