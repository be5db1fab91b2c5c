// An employee alias saved in the command center reaches the real companion's
// managed office as a worker.update plan, sent by the built office in Chromium.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ManagedOfficeState } from '@tellaro/protocol/office-commands';
import { ROUTES } from '@tellaro/protocol/paths';
import { startCompanion, type RunningCompanion } from '../support/companion-harness.ts';
import { collectPageErrors, launchChromium } from './office-harness.ts';

let companion: RunningCompanion;
let browser: Browser;
let page: Page;
let pageErrors: string[];

async function managedState(): Promise<ManagedOfficeState> {
  return (await companion.api(ROUTES.officeCommandsState)).json();
}

beforeAll(async () => {
  companion = await startCompanion();
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  pageErrors = collectPageErrors(page);
  await page.goto(`${companion.origin}/?token=${companion.token}`);
  await page.waitForSelector('[data-hub-tab="settings"]', { timeout: 60_000 });
});

afterAll(async () => {
  await browser?.close();
  await companion?.stop();
});

describe('employee aliases from the command center', () => {
  it("reach the managed office as Alex's worker.update, with his name, role, colour and the aliases", async () => {
    await page.click('[data-hub-tab="settings"]');
    await page.click('[data-action="open-keyboard-commands"]');
    await page.click('[data-command-center-tab="employees"]');
    await page.fill('[data-alias-entry="employee:alex"] input[name="aliases"]', '@Coder, /builder');
    await page.click('[data-alias-entry="employee:alex"] [data-action="save-aliases"]');
    await page.waitForFunction(() =>
      [...document.querySelectorAll('#toast-container .toast')].some((t) => t.textContent === "Alex's aliases saved"),
    );
    expect(await page.inputValue('[data-alias-entry="employee:alex"] input[name="aliases"]')).toBe('coder, builder');

    // Sent without waiting: the companion applies it a moment later.
    await expect.poll(async () => (await managedState()).workers.find((w) => w.id === 'alex'), { timeout: 15_000 }).toMatchObject({
      id: 'alex',
      name: 'Alex',
      role: 'developer',
      aliases: ['coder', 'builder'],
      color: expect.stringMatching(/^#[0-9A-F]{6}$/),
    });
    expect(pageErrors).toEqual([]);
  }, 120_000);
});
