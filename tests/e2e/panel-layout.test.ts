// What the panel lays out in Chromium on the built office: the loop builder's
// step labels read whole at the panel's width, a loop saved and run at the end
// of a long list is brought into view and marked, and the diagnostics widget in
// its default place leaves the Debug view's list uncovered.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openOfficeSession, type OfficeSession } from './office-harness.ts';
import { storedLoop } from './stored-loop.ts';

/** Enough saved loops that a new card lands below the fold. */
const SAVED_LOOPS = Array.from({ length: 12 }, (_, i) => storedLoop(`saved-${i}`, `Saved loop ${i + 1}`));

let office: OfficeSession;
let page: Page;

beforeAll(async () => {
  office = await openOfficeSession({
    width: 1440,
    height: 900,
    prepare: (p) =>
      p.addInitScript((loops) => {
        if (!localStorage.getItem('quorvane.loops')) localStorage.setItem('quorvane.loops', JSON.stringify(loops));
      }, SAVED_LOOPS),
  });
  ({ page } = office);
});

afterAll(async () => {
  await office?.close();
});

async function selectWorker(workerId: string): Promise<void> {
  if (!(await page.locator('[data-office-hub]').count())) await page.click('#open-office-overview');
  await page.click('[data-office-hub] [data-hub-tab="employees"]');
  await page.click(`[data-office-hub] [data-worker-id="${workerId}"]`);
  await page.waitForSelector(`.wp-details[data-worker="${workerId}"]`);
}

/** Whether the element lies wholly inside the worker panel's visible box. */
function withinPanel(selector: string): Promise<boolean> {
  return page.evaluate((sel) => {
    const element = document.querySelector(sel)!.getBoundingClientRect();
    const panel = document.getElementById('worker-panel')!.getBoundingClientRect();
    return element.top >= panel.top && element.bottom <= panel.bottom && element.height > 0;
  }, selector);
}

describe('the panel layout', () => {
  it('reads every loop builder step label whole, then brings the loop saved and run into view, marked', async () => {
    await selectWorker('jordan');
    await page.click('[data-view="inventory"]');
    await page.click('[data-view-section="inventory"] [data-action="inventory-add"]');
    await page.click('[data-action="picker-choose"][data-category="loop"]');
    await page.waitForSelector('[data-loop-builder]');
    const labels = await page.$$eval('[data-loop-marker] small', (all) =>
      all.map((label) => ({ text: label.textContent, cut: label.scrollWidth > label.clientWidth + 0.5 || label.getBoundingClientRect().width < 1 })),
    );
    expect(labels.map((l) => l.text)).toEqual(['Template', 'Purpose', 'Automation', 'Worktree', 'Skills', 'Connectors', 'Subagents', 'Memory', 'Verify']);
    expect(labels.filter((l) => l.cut).map((l) => l.text)).toEqual([]);
    const fontSize = await page.$eval('[data-loop-marker] small', (label) => parseFloat(getComputedStyle(label).fontSize));
    expect(fontSize).toBeGreaterThanOrEqual(10);

    await page.click('[data-action="loop-template"][data-template="goal-loop"]');
    await page.click('[data-action="loop-next"]');
    await page.fill('[data-loop-form] [name="name"]', 'The newest loop');
    await page.fill('[data-loop-form] [name="goal"]', 'Keep the changelog current.');
    for (let step = 1; step < 8; step++) await page.click('[data-action="loop-next"]');
    await page.fill('[data-loop-form] [name="completionCondition"]', 'The changelog lists every merged change.');
    await page.click('[data-action="loop-save-run"]');
    await page.waitForSelector('[data-loop-builder]', { state: 'detached' });

    const saved = '[data-view-section="inventory"] [data-loop-saved="true"]';
    await page.waitForSelector(saved);
    expect(await page.textContent(`${saved} [data-item-name]`)).toBe('The newest loop');
    expect(await page.locator('[data-view-section="inventory"] [data-loop-saved="true"]').count()).toBe(1);
    // Its name and run line are on screen (the card grows as the run reports).
    await expect.poll(() => withinPanel(`${saved} [data-loop-field="status"]`), { timeout: 10_000 }).toBe(true);
    await expect.poll(() => withinPanel(`${saved} [data-item-name]`), { timeout: 10_000 }).toBe(true);
    expect(office.errors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });

  it('keeps the diagnostics widget in its default place off the Debug view\'s list', async () => {
    await selectWorker('alex');
    await page.click('[data-view="details"]');
    await page.click('[data-action="debug-toggle"]');
    await page.waitForSelector('#diagnostics-panel', { state: 'visible' });
    const overlap = await page.evaluate(() => {
      const widget = document.getElementById('diagnostics-panel')!.getBoundingClientRect();
      const panel = document.getElementById('worker-panel')!.getBoundingClientRect();
      const width = Math.max(0, Math.min(widget.right, panel.right) - Math.max(widget.left, panel.left));
      const height = Math.max(0, Math.min(widget.bottom, panel.bottom) - Math.max(widget.top, panel.top));
      return width * height;
    });
    expect(overlap).toBe(0);
  });

  it('draws the symbols the machine\'s own fonts lack from the fonts it ships', async () => {
    // The fork of the Git card, the studio's focus and grid glyphs, and the "Add execution lane" plus.
    const symbols = ['⑂', '⌖', '⌗', '＋'];
    const loaded = await page.evaluate(
      (chars) => Promise.all(chars.map(async (char) => (await document.fonts.load("16px 'Tellaro Symbols'", char)).map((face) => face.status))),
      symbols,
    );
    expect(loaded).toEqual(symbols.map(() => ['loaded']));
  });
});
