// Loops end to end: the built office in Chromium builds and runs loops whose
// tasks go through the scheduler to the real companion and the real Codex CLI
// against the fake model.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { held, message, outputSchemaOf, verdict } from '../fake-model/server.ts';
import { afterCodex, openPanelOffice, selectWorker, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
const LONG = { timeout: 120_000 };
const LOOPS_TIMEOUT = 420_000;

beforeAll(async () => {
  office = await openPanelOffice();
});

afterAll(async () => {
  await office?.stop();
});

const activeMarker = (page: Page) => page.getAttribute('[data-loop-marker].active', 'data-loop-marker');

/** Opens the builder from the category picker of the shown worker and chooses a template. */
async function openBuilder(page: Page, templateId: string) {
  await page.click('[data-view="inventory"]');
  await page.click('[data-view-section="inventory"] [data-action="inventory-add"]');
  await page.click('[data-action="picker-choose"][data-category="loop"]');
  await page.waitForSelector('[data-loop-builder]');
  await page.click(`[data-action="loop-template"][data-template="${templateId}"]`);
}

/**
 * Every toast text shown from now on, recorded in the page: a toast lives
 * 4.2 s, which a loaded machine can let pass between two looks at the screen.
 */
async function recordToasts(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen: string[] = ((window as unknown as { shownToasts: string[] }).shownToasts = []);
    new MutationObserver((changes) => {
      for (const change of changes) for (const node of change.addedNodes) seen.push(node.textContent ?? '');
    }).observe(document.querySelector('#toast-container')!, { childList: true });
  });
  return () => page.evaluate(() => (window as unknown as { shownToasts: string[] }).shownToasts);
}

/** Steps 1 to 8 with the required fields filled, then "Save & Run". */
async function saveAndRun(page: Page, purpose: string) {
  await page.click('[data-action="loop-next"]');
  await page.fill('[data-loop-form] [name="goal"]', purpose);
  for (let step = 1; step < 8; step++) await page.click('[data-action="loop-next"]');
  await page.fill('[data-loop-form] [name="completionCondition"]', 'The work is done and checked.');
  const toasts = await recordToasts(page);
  await page.click('[data-action="loop-save-run"]');
  await page.waitForSelector('[data-loop-builder]', { state: 'detached' });
  await expect.poll(toasts).toEqual(expect.arrayContaining(['Loop saved', 'Loop started']));
}

/** The loop's card in the Loops view of Justin's page. */
async function loopCard(page: Page, name: string) {
  await selectWorker(page, 'jordan');
  await page.click('[data-view="loops"]');
  return page.locator('[data-view-section="loops"] [data-loop]', { has: page.locator(`[data-item-name]:text-is("${name}")`) });
}

const requestsWith = (text: string) => office.companion.fakeModel.requests.filter((r) => JSON.stringify(r).includes(text));

/** The delivery run itself; the caller opens every lane's gate whatever happens here. */
async function deliver(page: Page, lanes: string[], releases: Map<string, () => void>) {
  const { companion } = office;
  await selectWorker(page, 'jordan');
  await openBuilder(page, 'project-delivery');
  await saveAndRun(page, 'Ship the counter fix with notes, visuals and copy.');

  // All four lane runs are at the model together: four Codex turns running at the companion at once.
  const laneRequests = () => lanes.filter((lane) => requestsWith(`Project Delivery Loop: ${lane}`).length > 0).length;
  await afterCodex(office, expect.poll(laneRequests, LONG).toBe(4));
  expect(requestsWith('Project Delivery Loop: Plan work')).toHaveLength(1);
  const card = await loopCard(page, 'Project Delivery Loop');
  await expect.poll(() => card.locator('.wp-loop-lane[data-lane-status="running"]').count(), LONG).toBe(4);
  expect(await card.locator('.wp-loop-lane').allTextContents()).toEqual([
    'research · maya · running',
    'design · lena · running',
    'development · alex · running',
    'communication · sam · running',
  ]);
  expect(await card.locator('[data-loop-field="current"]').textContent()).toBe('Current: Parallel specialist lanes');
  await office.shot('loops-4-lanes');

  // Three lanes finish: the run still waits for the fourth.
  for (const lane of lanes.slice(0, 3)) releases.get(lane)!();
  await afterCodex(office, expect.poll(() => card.locator('.wp-loop-lane[data-lane-status="completed"]').count(), LONG).toBe(3));
  expect(await card.locator('[data-loop-field="current"]').textContent()).toBe('Current: Parallel specialist lanes');
  expect(requestsWith('Project Delivery Loop: Project status report')).toHaveLength(0);

  releases.get(lanes[3])!();
  await afterCodex(office, expect.poll(() => card.locator('[data-loop-field="status"]').textContent(), LONG).toBe('COMPLETED'));
  expect(requestsWith('Project Delivery Loop: Project status report')).toHaveLength(1);
  // The report came after every lane's request.
  const order = companion.fakeModel.requests.map((r) => JSON.stringify(r));
  const reportAt = order.findIndex((r) => r.includes('Project Delivery Loop: Project status report'));
  for (const lane of lanes) expect(order.findIndex((r) => r.includes(`Project Delivery Loop: ${lane}`))).toBeLessThan(reportAt);
  await office.shot('loops-5-delivered');
}

describe('loops', () => {
  it(
    'builds a Goal Loop from the category picker and runs it: Alex works on it and the card ends completed',
    async () => {
      const { page, companion } = office;
      let release!: () => void;
      companion.fakeModel.enqueueFor('Goal Loop: Codex work', held(new Promise<void>((r) => (release = r)), message('The counter stops at nine now.')));

      await selectWorker(page, 'alex');
      await openBuilder(page, 'goal-loop');
      expect(await page.inputValue('[data-loop-form] [name="workerId"]')).toBe('alex');
      expect(await page.inputValue('[data-loop-form] [name="memoryKey"]')).toBe('.loop/goal-loop-state');
      await page.click('[data-action="loop-next"]');
      // Next is refused while the Purpose is empty.
      await page.click('[data-action="loop-next"]');
      expect(await activeMarker(page)).toBe('1');
      expect(await page.$eval('[data-loop-form] [name="goal"]', (el) => (el as HTMLTextAreaElement).validity.valueMissing)).toBe(true);
      await page.click('[data-action="loop-back"]');
      await office.shot('loops-1-builder');
      await saveAndRun(page, 'Make the counter in loop.js stop at nine.');

      // Alex takes the loop's task like any other and works on it.
      const card = page.locator('[data-view-section="loops"] [data-loop]', { hasText: 'Goal Loop' });
      try {
        await page.waitForFunction(() => document.querySelector('.wp-presence-status')?.textContent === 'working', undefined, LONG);
        await loopCard(page, 'Goal Loop');
        await expect.poll(() => card.locator('[data-loop-field="status"]').textContent(), LONG).toBe('RUNNING');
        expect(await card.locator('small').first().textContent()).toBe('alex · Codex');
        expect(await card.locator('[data-loop-field="current"]').textContent()).toBe('Current: Codex work');
        await office.shot('loops-2-running');
      } finally {
        // Alex must not stay busy for the runs after this one.
        release();
      }

      await afterCodex(office, expect.poll(() => card.locator('[data-loop-field="status"]').textContent(), LONG).toBe('COMPLETED'));
      expect(await card.locator('[data-loop-field="iteration"]').textContent()).toBe('Iteration 1 / 3');
      expect(await card.locator('[data-action="loop-cancel"]').isDisabled()).toBe(true);
      expect(await card.locator('[data-action="loop-run"]').isEnabled()).toBe(true);
      // Codex got the loop's brief.
      const brief = JSON.stringify(requestsWith('Goal Loop: Codex work').at(-1));
      for (const line of ['Step: Codex work', 'Loop goal: Make the counter in loop.js stop at nine.', 'Iteration 1 of 3.', 'LOOP KIT']) {
        expect(brief).toContain(line);
      }
      await office.shot('loops-3-completed');
    },
    LOOPS_TIMEOUT,
  );

  it(
    'runs a Project Delivery loop: the plan, then four lanes at the companion at once on four workers, the review only after all four',
    async () => {
      const { page, companion } = office;
      const lanes = ['Research lane', 'Design lane', 'Development lane', 'Communication lane'];
      const releases = new Map<string, () => void>();
      companion.fakeModel.enqueueFor('Project Delivery Loop: Plan work', message('Plan: four lanes in parallel.'));
      for (const lane of lanes) {
        const gate = new Promise<void>((r) => releases.set(lane, r));
        companion.fakeModel.enqueueFor(`Project Delivery Loop: ${lane}`, held(gate, message(`${lane} done.`)));
      }
      companion.fakeModel.enqueueFor('Project Delivery Loop: Project status report', message('All four lanes delivered.'));

      try {
        await deliver(page, lanes, releases);
      } finally {
        // No lane may keep its worker busy for the runs after this one.
        for (const release of releases.values()) release();
      }
    },
    LOOPS_TIMEOUT,
  );

  it(
    'holds a Scheduled Maintenance run at its approval: Approve from the card goes on, Reject fails it',
    async () => {
      const { page } = office;
      await selectWorker(page, 'jordan');
      await openBuilder(page, 'scheduled-maintenance');
      // Miles is offered, so the template keeps him as its owner.
      expect(await page.inputValue('[data-loop-form] [name="workerId"]')).toBe('miles');
      await saveAndRun(page, 'Check every workstation once a week.');

      const card = await loopCard(page, 'Scheduled Maintenance');
      await afterCodex(office, expect.poll(() => card.locator('[data-loop-field="status"]').textContent(), LONG).toBe('WAITING'));
      expect(await card.locator('[data-loop-field="waiting"] span').textContent()).toBe('Waiting for approval: Approve proposed repairs');
      expect(requestsWith('Scheduled Maintenance: Inspect workstation health')).toHaveLength(1);
      expect(requestsWith('Scheduled Maintenance: Diagnose detected issues')).toHaveLength(1);
      expect(requestsWith('Scheduled Maintenance: Perform approved maintenance')).toHaveLength(0);
      // Justin's attention card holds the same question.
      expect(await page.textContent('[data-loop-reviews] .wp-approval-message')).toBe('Scheduled Maintenance: Approve proposed repairs');
      await office.shot('loops-6-waiting');

      await card.locator('[data-action="loop-approve"]').click();
      await afterCodex(office, expect.poll(() => card.locator('[data-loop-field="status"]').textContent(), LONG).toBe('COMPLETED'));
      expect(requestsWith('Scheduled Maintenance: Perform approved maintenance')).toHaveLength(1);

      const toasts = await recordToasts(page);
      await card.locator('[data-action="loop-run"]').click();
      await expect.poll(toasts).toEqual(expect.arrayContaining(['Loop started']));
      await afterCodex(office, expect.poll(() => card.locator('[data-loop-field="status"]').textContent(), LONG).toBe('WAITING'));
      await card.locator('[data-action="loop-reject"]').click();
      await expect.poll(() => card.locator('[data-loop-field="status"]').textContent()).toBe('FAILED');
      expect(await card.locator('[data-loop-field="error"]').textContent()).toBe('Human approval rejected');
      expect(await page.locator('[data-loop-reviews]').count()).toBe(0);
      expect(requestsWith('Scheduled Maintenance: Perform approved maintenance')).toHaveLength(1);
      await office.shot('loops-7-rejected');
    },
    LOOPS_TIMEOUT,
  );

  it(
    'runs a Maker + Checker loop whose checker fails the work once: the maker corrects it with the reasons and the second check passes',
    async () => {
      const { page, companion } = office;
      companion.fakeModel.enqueueFor('Maker + Checker: Maker', message('Total: 41.'), message('Total: 42.'));
      companion.fakeModel.enqueueFor('Maker + Checker: Checker', verdict('fail', 'The total is off by one.'), verdict('pass', 'The total is right now.'));

      await selectWorker(page, 'jordan');
      await openBuilder(page, 'maker-checker');
      await saveAndRun(page, 'Add up the invoice lines.');
      const card = await loopCard(page, 'Maker + Checker');
      await afterCodex(office, expect.poll(() => card.locator('[data-loop-field="status"]').textContent(), LONG).toBe('COMPLETED'));
      expect(await card.locator('[data-loop-field="iteration"]').textContent()).toBe('Iteration 2 / 3');
      const verdicts = card.locator('[data-loop-field="verdicts"] li');
      expect(await verdicts.evaluateAll((items) => items.map((li) => [li.getAttribute('data-verdict'), li.textContent!.replace(/\s+/g, ' ').trim()]))).toEqual([
        ['fail', 'Failed · Checker · iteration 1 The total is off by one.'],
        ['pass', 'Passed · Checker · iteration 2 The total is right now.'],
      ]);
      await office.shot('loops-8-checked');

      // The checks asked Codex for a verdict; the maker's second brief carried the first check's reasons.
      const checks = requestsWith('Maker + Checker: Checker');
      expect(checks.length).toBeGreaterThanOrEqual(2);
      for (const check of checks) expect(outputSchemaOf(check)).toBeTruthy();
      const makers = requestsWith('Maker + Checker: Maker');
      expect(makers.map((r) => JSON.stringify(r.input).includes('The total is off by one.'))).toEqual([false, true]);
    },
    LOOPS_TIMEOUT,
  );

  it('left no page errors behind', () => {
    expect(office.errors).toEqual([]);
  });
});
