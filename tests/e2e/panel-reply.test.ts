// Replying to a finished task and what its turns cost, end to end: the built office in Chromium, the
// real companion running the real Codex CLI against the fake model. The reply
// typed into the result dialog reaches the model in the same conversation,
// the worker works on it as a task of its own, and its result is shown with
// the conversation it belongs to.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { message, startFakeModel, type FakeModel } from '../fake-model/server.ts';
import { afterCodex, openPanelOffice, selectWorker, toast, useInventoryItem, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
let model: FakeModel;
const LONG = { timeout: 90_000 };
// Codex reads the account's rate-limit windows from the model service's answers.
const resetsAt = Math.floor(Date.now() / 1000) + 2 * 3600;

beforeAll(async () => {
  model = await startFakeModel({
    responseHeaders: { 'x-codex-primary-used-percent': '42', 'x-codex-primary-window-minutes': '300', 'x-codex-primary-reset-at': String(resetsAt) },
  });
  office = await openPanelOffice({ fakeModel: model });
});

afterAll(async () => {
  await office?.stop();
  await model?.close();
});

describe('a finished task and what it cost', () => {
  it('Reply in its result dialog or its work-history card sends the text to the same Codex conversation as a new task of the worker, and shows its result with the conversation', async () => {
    const { page, companion } = office;
    companion.fakeModel.enqueueFor('Name the release.', message('Call it Aurora.'));
    await selectWorker(page, 'alex');
    await useInventoryItem(page, 'Software Development');
    await page.fill('[name="brief"]', 'Name the release.');
    await page.fill('[name="workspace"]', office.project);
    await page.click('[data-composer-form] button[type="submit"]');
    await afterCodex(office, toast(page, 'Alex completed “Write Code: Name the release.”').waitFor(LONG));

    await page.click('[data-view="work"]');
    const card = page.locator('.wp-work-card', { hasText: 'Write Code: Name the release.' });
    await card.click();
    const dialog = page.locator('#result-dialog');
    await expect.poll(() => dialog.isVisible()).toBe(true);
    await expect.poll(() => page.locator('#result-text').textContent()).toBe('Call it Aurora.');
    await office.shot('reply-1-result');

    // The card's own Reply opens the same dialog with the cursor in its reply box.
    await page.click('#result-close');
    await card.locator('[data-action="reply-task"]').click();
    await expect.poll(() => dialog.isVisible()).toBe(true);
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('result-reply-text');

    companion.fakeModel.enqueueFor('Why that name?', message('It means dawn.'));
    await page.fill('#result-reply-text', 'Why that name?');
    await page.click('#result-reply');
    await expect.poll(() => dialog.isVisible()).toBe(false);
    await afterCodex(office, toast(page, 'Alex completed “Reply to “Write Code: Name the release.””').waitFor(LONG));

    // The model got the reply in the conversation of the first task.
    const asked = companion.fakeModel.requests.filter((body) => JSON.stringify(body.input).includes('Why that name?')).at(-1);
    expect(JSON.stringify(asked.input)).toContain('Call it Aurora.');

    const reply = page.locator('.wp-work-card', { hasText: 'Reply to “Write Code: Name the release.”' });
    await expect.poll(() => reply.count(), { timeout: 10_000 }).toBe(1);
    await reply.click();
    await expect.poll(() => page.locator('#result-text').textContent()).toBe('It means dawn.');
    await expect.poll(() => page.locator('#result-brief').textContent()).toBe('Why that name?');
    const earlier = page.locator('#result-conversation');
    await expect.poll(() => earlier.textContent()).toContain('Call it Aurora.');
    expect(await page.locator('#result-conversation-section').isVisible()).toBe(true);
    // Codex reported what each turn used; the history adds them up for the worker.
    expect(await page.locator('[data-view-section="work"] .wp-section-head span').textContent()).toMatch(/ · 30 tokens$/);
    await office.shot('reply-2-conversation');
    expect(office.errors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });

  it("shows the account's rate-limit windows on the Overview once Codex reported them", async () => {
    const { page } = office;
    // The last task's result dialog is still open.
    await page.click('#result-close');
    await page.click('#open-office-overview');
    const usage = page.locator('[data-codex-usage]');
    await expect.poll(() => usage.count(), { timeout: 70_000 }).toBe(1);
    await expect.poll(() => usage.locator('[data-rate-window]').textContent()).toMatch(/^5-hour window42% used · starts over /);
    await office.shot('reply-3-usage');
  });
});
