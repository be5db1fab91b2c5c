// The worker panel end to end: the built office in Chromium, the real companion
// running the real Codex CLI against the fake model.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execCommand, failure, message, reply } from '../fake-model/server.ts';
import { afterCodex, openPanelOffice, nextToast, selectWorker, toast, useInventoryItem, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
const LONG = { timeout: 90_000 };

beforeAll(async () => {
  office = await openPanelOffice();
});

afterAll(async () => {
  await office?.stop();
});

describe('the road of one task', () => {
  it('briefs Alex, runs the task, shows the result and hands it to Maya, who runs the follow-up', async () => {
    const { page, companion } = office;
    companion.fakeModel.enqueue(
      message('Fixed the off-by-one: the loop now stops at 9.'),
      message('Release note: counting now stops at nine.'),
    );

    await selectWorker(page, 'alex');
    await useInventoryItem(page, 'Testing');
    expect(await page.textContent('[data-aside="composer"] .wp-eyebrow')).toBe('Alex → Fix Bug');
    await page.fill('[name="brief"]', 'The counter in loop.js prints one number too many.');
    await page.click('[data-action="browse"]');
    await expect.poll(() => page.inputValue('[name="workspace"]'), LONG).toBe(office.project);
    expect(await page.textContent('[data-action="browse"]')).toBe('Browse…');
    await office.shot('1-brief');

    await page.click('[data-composer-form] button[type="submit"]');
    await toast(page, 'Task assigned to the team').waitFor();
    await page.waitForFunction(() => document.querySelector('.wp-presence-status')?.textContent === 'working', undefined, LONG);
    expect(await page.isVisible('[data-view-section="activity"]')).toBe(true);
    await office.shot('2-working');

    // A second brief typed while the first task streams survives the re-renders its events cause.
    await useInventoryItem(page, 'Code Review');
    await page.fill('[name="brief"]', 'Draft: review the loop change next');
    const title = 'Fix Bug: The counter in loop.js prints one number too many.';
    await afterCodex(office, toast(page, `Alex completed “${title}”`).waitFor(LONG));
    await page.waitForFunction(() => document.querySelector('.wp-presence-status')?.textContent === 'idle', undefined, LONG);
    expect(await page.inputValue('[name="brief"]')).toBe('Draft: review the loop change next');
    await page.click('[data-action="composer-close"]');
    await page.click('[data-view="activity"]');
    await office.shot('3-completed');

    await page.click('[data-view="work"]');
    const card = page.locator('.wp-work-card', { hasText: title });
    await expect.poll(() => card.locator('small').first().textContent()).toContain('completed');
    await card.locator('strong').click();
    await page.waitForSelector('#result-dialog:not([hidden])');
    expect(await page.textContent('#result-text')).toBe('Fixed the off-by-one: the loop now stops at 9.');
    expect(await page.textContent('#result-worker')).toBe('Produced by Alex');
    expect(await page.textContent('#result-workspace')).toBe(office.project);
    await office.shot('4-result');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#result-dialog', { state: 'hidden' });

    const asked = office.answerDialogs('@Maya', true, 'Write a one-line release note about this fix.');
    await card.locator('[data-action="forward-task"]').click();
    await toast(page, "Maya's Codex lane received the handoff").waitFor();
    expect(asked.slice(-3)).toEqual([
      'Forward to which employee? Enter a name, permanent ID, or alias:',
      "Added to Maya's Inbox. Create a dependent task now?",
      'What should the coworker do with this context?',
    ]);
    await afterCodex(office, toast(page, 'Maya completed “Handoff: Write a one-line release note about this fix.”').waitFor(LONG));

    // The follow-up reached Codex with the forwarded result as its context.
    const followUp = JSON.stringify(companion.fakeModel.requests.at(-1));
    expect(followUp).toContain('Write a one-line release note about this fix.');
    expect(followUp).toContain('Fixed the off-by-one');

    await selectWorker(page, 'maya');
    await page.click('[data-view="dialogue"]');
    const item = page.locator('.wp-inbox-item', { hasText: title });
    expect(await item.locator('small').textContent()).toBe('From @alex');
    await page.click('[data-view="work"]');
    expect(await page.locator('.wp-work-card', { hasText: 'Handoff: Write a one-line release note' }).locator('small').first().textContent()).toContain(
      'completed',
    );
    await office.shot('5-maya');
  });
});

describe('the verifier and the IT technician', () => {
  it.each([
    ['vera', 'Vera', 'Independent Review', 'Verify Work', false, 'The release notes match the merged changes.'],
    ['miles', 'Miles', 'Workstation Diagnostics', 'Diagnose Workstation', true, 'Node 20 and Git are installed; nothing to repair.'],
  ])("runs a task of %s's own lane end to end, read-only", async (workerId, name, item, action, needsProject, answer) => {
    const { page, companion } = office;
    companion.fakeModel.enqueue(message(answer));
    const before = companion.fakeModel.requests.length;
    await selectWorker(page, workerId);
    await useInventoryItem(page, item);
    expect(await page.textContent('[data-aside="composer"] h3')).toBe(action);
    const brief = `Check the project before the release (${workerId}).`;
    await page.fill('[name="brief"]', brief);
    if (needsProject) await page.fill('[name="workspace"]', office.project);
    const assigned = await nextToast(page, 'Task assigned to the team');
    await page.click('[data-composer-form] button[type="submit"]');
    await assigned.waitFor();
    await afterCodex(office, toast(page, `${name} completed “${action}: ${brief}”`).waitFor(LONG));
    expect(await page.locator('#toast-container .toast', { hasText: 'lacks the required capability' }).count()).toBe(0);

    // Codex ran the brief in the companion's read-only sandbox.
    expect(companion.fakeModel.requests.length).toBeGreaterThan(before);
    const request = JSON.stringify(companion.fakeModel.requests.at(-1));
    expect(request).toContain(brief);
    expect(request).toContain('This task is read-only: do not change files.');
    await page.click('[data-view="work"]');
    await page.locator('.wp-work-card', { hasText: `${action}: ${brief}` }).locator('strong').click();
    await page.waitForSelector('#result-dialog:not([hidden])');
    expect(await page.textContent('#result-text')).toBe(answer);
    await page.keyboard.press('Escape');
  });
});

describe('answers and failures', () => {
  it('answers an approval from the attention card and the run goes on', async () => {
    const { page, companion } = office;
    companion.fakeModel.enqueue(
      reply(execCommand('echo approved > approved.txt', { sandbox_permissions: 'require_escalated', justification: 'Write outside the sandbox' })),
      message('Done after approval.'),
    );
    await selectWorker(page, 'alex');
    await useInventoryItem(page, 'Software Development');
    await page.fill('[name="brief"]', 'Write approved.txt in the project.');
    await page.fill('[name="workspace"]', office.project);
    await page.click('[data-composer-form] button[type="submit"]');

    // After a submit the Activity view shows; the attention card lives beside the inventory.
    await page.click('[data-view="inventory"]');
    await afterCodex(office, page.waitForSelector('.wp-attention', LONG));
    expect(await page.textContent('.wp-attention strong')).toBe('Action required');
    await page.click('[data-action="attention-review"]');
    const question = await page.textContent('.wp-approval-message');
    expect(question?.length).toBeGreaterThan(0);
    await office.shot('6-approval');
    await page.click('[data-action="approval-approve"]');
    await toast(page, 'Approval sent').waitFor();
    await afterCodex(office, toast(page, 'Alex completed “Write Code: Write approved.txt in the project.”').waitFor(LONG));
    expect(readFileSync(join(office.project, 'approved.txt'), 'utf8')).toBe('approved\n');
    expect(await page.locator('.wp-attention').count()).toBe(0);
  });

  it('reports a failing model run in a toast and leaves Alex waiting for attention', async () => {
    const { page, companion } = office;
    companion.fakeModel.enqueue(failure(500, 'The fake model is down.'));
    await selectWorker(page, 'alex');
    await useInventoryItem(page, 'Repository Analysis');
    await page.fill('[name="brief"]', 'Look around the repository.');
    await page.fill('[name="workspace"]', office.project);
    await page.click('[data-composer-form] button[type="submit"]');
    // The attention card lives beside the inventory, and only while Alex waits (1.8 s).
    await page.click('[data-view="inventory"]');
    const card = await afterCodex(office, page.waitForSelector('.wp-attention p', LONG));
    const cardText = await card.textContent();
    const failed = page.locator('#toast-container .toast', { hasText: /^Alex: / });
    await failed.first().waitFor(LONG);
    const text = (await failed.first().textContent())!;
    expect(text.length).toBeGreaterThan('Alex: '.length);
    expect(cardText).toBe(text.slice('Alex: '.length));
    await office.shot('7-failed');
  });

  it('links a local file to the Inbox and hands it to a task as context', async () => {
    const { page, companion } = office;
    companion.fakeModel.enqueue(message('Read loop.js: it counts to ten.'));
    await selectWorker(page, 'maya');
    await page.click('[data-view="dialogue"]');
    await page.click('[data-action="inbox-add"][data-kind="file"]');
    await toast(page, 'loop.js linked from your computer').waitFor();
    const file = join(office.project, 'loop.js');
    const titled = (selector: string) => page.locator(selector).filter({ has: page.locator('strong', { hasText: /^loop\.js$/ }) });
    expect(await titled('.wp-inbox-item').locator('small').textContent()).toBe(`${file} · 46 B`);
    // Each worker has an Inbox of its own.
    await selectWorker(page, 'vera');
    await page.click('[data-view="dialogue"]');
    expect(await page.locator('.wp-inbox-item').count()).toBe(0);

    await selectWorker(page, 'maya');
    await useInventoryItem(page, 'Web Research');
    await titled('.wp-context-item').locator('[name="context"]').check();
    await page.fill('[name="brief"]', 'Explain the counting loop.');
    await page.click('[data-composer-form] button[type="submit"]');
    await afterCodex(office, toast(page, 'Maya completed “Research Topic: Explain the counting loop.”').waitFor(LONG));
    expect(JSON.stringify(companion.fakeModel.requests.at(-1))).toContain(file);
  });

  it('fills a quick template through its dialog and runs the filled brief', async () => {
    const { page, companion } = office;
    companion.fakeModel.enqueue(message('Dana will get the email.'));
    await selectWorker(page, 'sam');
    await useInventoryItem(page, 'Customer Communication');
    expect(await page.textContent('[data-aside="composer"] h3')).toBe('Draft Email');
    await page.click('[data-action="preset"]:has-text("Meeting request")');
    await page.waitForSelector('#template-dialog:not([hidden])');
    expect(await page.textContent('#template-dialog h2')).toBe('Meeting request');
    expect(await page.getAttribute('#template-form [name="recipient"]', 'placeholder')).toBe('Enter a name');
    expect(await page.getAttribute('#template-form [name="topic"]', 'placeholder')).toBe('Enter the subject to research');
    await page.fill('#template-form [name="recipient"]', 'Dana');
    await page.fill('#template-form [name="topic"]', 'the Q3 roadmap');
    await office.shot('8-template');
    await page.click('#template-form button[type="submit"]');
    await page.waitForSelector('#template-dialog', { state: 'hidden' });
    const brief = await page.inputValue('[name="brief"]');
    expect(brief).toMatch(/^Draft an email requesting a meeting with Dana about the Q3 roadmap\./);
    await page.click('[data-composer-form] button[type="submit"]');
    await afterCodex(office, toast(page, 'Sam completed “Draft Email: Draft an email requesting a meeting with Dana about the Q3 roadm”').waitFor(LONG));
    expect(JSON.stringify(companion.fakeModel.requests.at(-1))).toContain('meeting with Dana about the Q3 roadmap');
  });

  it('left no page errors behind, and the companion serves the icon the page names', async () => {
    expect(office.errors).toEqual([]);
    const icon = await office.page.evaluate(async () => {
      const response = await fetch(document.querySelector<HTMLLinkElement>('link[rel="icon"]')!.href);
      return [response.status, response.headers.get('content-type'), (await response.arrayBuffer()).byteLength > 0];
    });
    expect(icon).toEqual([200, 'image/png', true]);
    expect(existsSync(office.shots)).toBe(true);
  });
});
