// Two tabs on one office: the built office in two Chromium pages that share
// one storage. One page is the office, the other says so and writes nothing
// until "Use here" moves the office to it; nothing either page wrote is lost.
import type { Server } from 'node:http';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, gotoOffice, launchChromium, serveOffice } from './office-harness.ts';
import { storedLoop } from './stored-loop.ts';

const CREATED = Date.parse('2026-01-01T00:00:00.000Z');

/** One record of each kind the office keeps, in the form its stores write them. */
const SEEDED: Record<string, unknown> = {
  'quorvane.name': 'Harbour Office',
  'quorvane.tasks': [
    { id: 'seed-task', title: 'Seeded task', description: 'Written before the second tab opened.', type: 'research', status: 'completed', createdAt: CREATED, artifactIds: [] },
  ],
  'quorvane.loops': [
    storedLoop('seed-loop', 'Seeded loop'),
  ],
  'quorvane.inbox-items': [{ id: 'seed-note', createdAt: CREATED, workerId: 'maya', type: 'note', title: 'Seeded note', content: 'Seeded note' }],
  'quorvane.custom-workers': [
    { id: 'quinn', name: 'Quinn', role: 'research', status: 'idle', capabilities: ['research'], color: '#3366CC', startPosition: { x: 4, y: 0, z: 4 } },
  ],
  'quorvane.custom-workstations': [
    { id: 'seed-bay', name: 'Seed Bay', type: 'research', position: { x: 6, y: 0, z: -6 }, interactionPoint: { x: 6, y: 0, z: -5 } },
  ],
};

let server: Server;
let url: string;
let browser: Browser;
let context: BrowserContext;

beforeAll(async () => {
  ({ server, url } = await serveOffice());
  browser = await launchChromium();
  context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  // Seeded once, before the first page loads: later loads and reloads read what the pages wrote.
  await context.addInitScript((seed) => {
    if (localStorage.getItem('two-tabs.seeded')) return;
    localStorage.setItem('two-tabs.seeded', '1');
    for (const [key, value] of Object.entries(seed)) localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
  }, SEEDED);
});

afterAll(async () => {
  await browser?.close();
  server?.close();
});

const storage = (page: Page) =>
  page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((key) => [key, localStorage.getItem(key)])));

/** Every seeded record is still stored, each under its key. */
async function expectSeedsKept(page: Page): Promise<void> {
  const stored = await storage(page);
  for (const [key, value] of Object.entries(SEEDED)) {
    if (typeof value === 'string') expect(stored[key], key).toBe(value);
    else for (const record of value as { id: string }[]) expect(JSON.parse(stored[key] ?? '[]').map((r: { id: string }) => r.id), key).toContain(record.id);
  }
}

/** Waits until the page is the office and draws: workstation labels are placed before every frame. */
const drawing = (page: Page) =>
  page.waitForFunction(() => [...document.querySelectorAll<HTMLElement>('.workstation-label')].some((l) => l.style.transform), undefined, {
    timeout: 60_000,
  });

const elsewhere = (page: Page) => page.waitForSelector('[data-office-elsewhere]', { timeout: 60_000 });

/** Adds a note to Maya's Inbox through the panel, as a user does. */
async function addNote(page: Page, text: string): Promise<void> {
  await openInbox(page, 'maya');
  page.once('dialog', (dialog) => void dialog.accept(text));
  await page.click('[data-action="inbox-add"][data-kind="note"]');
  await page.locator('.wp-inbox-item', { hasText: text }).waitFor();
}

async function openEmployees(page: Page): Promise<void> {
  if (!(await page.locator('[data-office-hub]').count())) await page.click('#open-office-overview');
  await page.click('[data-office-hub] [data-hub-tab="employees"]');
}

async function openInbox(page: Page, workerId: string): Promise<void> {
  await openEmployees(page);
  await page.click(`[data-office-hub] [data-worker-id="${workerId}"]`);
  await page.waitForSelector(`.wp-details[data-worker="${workerId}"]`);
  await page.click('[data-view="dialogue"]');
}

/** Maya's Inbox as shown, newest first. */
async function notes(page: Page): Promise<string[]> {
  await openInbox(page, 'maya');
  return page.locator('.wp-inbox-item strong').allTextContents();
}

describe('two tabs on one office', () => {
  it('keeps one office: the second tab writes nothing, and Use here moves the office with everything written in either', async () => {
    const first = await context.newPage();
    const firstErrors = collectPageErrors(first);
    await gotoOffice(first, url);
    await addNote(first, 'Written in the first tab');
    const beforeSecond = await storage(first);

    const second = await context.newPage();
    const secondErrors = collectPageErrors(second);
    await second.goto(url);
    await elsewhere(second);
    expect(await second.textContent('[data-office-elsewhere] h2')).toBe('The office is open in another tab');
    expect(await second.locator('canvas').count()).toBe(0);
    expect(await storage(second)).toEqual(beforeSecond);
    // The first tab is still the office and works on.
    await addNote(first, 'Written after the second tab opened');

    await second.click('[data-action="use-office-here"]');
    await elsewhere(first);
    await drawing(second);
    await expectSeedsKept(second);
    expect(await notes(second)).toEqual(['Written after the second tab opened', 'Written in the first tab', 'Seeded note']);
    expect(await second.locator('.workstation-label[data-workstation-id="seed-bay"]').count()).toBe(1);
    await addNote(second, 'Written in the second tab');

    // And back: the first tab becomes the office again with what the second wrote.
    await first.click('[data-action="use-office-here"]');
    await elsewhere(second);
    await drawing(first);
    await expectSeedsKept(first);
    expect(await notes(first)).toEqual([
      'Written in the second tab',
      'Written after the second tab opened',
      'Written in the first tab',
      'Seeded note',
    ]);
    // The seven built-in workers and the seeded one.
    expect(await first.textContent('#metric-workers')).toBe('8');
    expect([...firstErrors, ...secondErrors]).toEqual([]);
  });

  it('takes the office from a tab that does not answer, which then writes nothing and says the office is elsewhere', async () => {
    const own = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    const office = await own.newPage();
    await gotoOffice(office, url);
    const other = await own.newPage();
    await other.goto(url);
    await elsewhere(other);
    // The office tab's scripts stop, as in a hung or frozen tab.
    const debugger_ = await own.newCDPSession(office);
    await debugger_.send('Debugger.enable');
    await debugger_.send('Debugger.pause');

    await other.click('[data-action="use-office-here"]');
    await drawing(other);
    await addNote(other, 'Written after taking the office');
    const taken = await storage(other);

    // Running again, the old tab finds the office gone: it writes nothing more and says where it is.
    await debugger_.send('Debugger.resume');
    await elsewhere(office);
    expect(await storage(other)).toEqual(taken);
    expect(await notes(other)).toContain('Written after taking the office');
    await own.close();
  });
});
