import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { gotoOffice, openOfficeSession, type OfficeSession } from './office-harness';

async function openCommandCenter(page: Page): Promise<void> {
  await page.click('[data-hub-tab="settings"]');
  await page.click('[data-action="open-keyboard-commands"]');
  await page.waitForSelector('[data-command-center]');
}

const bindings = (page: Page) =>
  page.$$eval('[data-binding]', (keys) => Object.fromEntries(keys.map((k) => [(k as HTMLElement).dataset.binding, k.textContent])));

const toastShown = (page: Page, text: string) =>
  page.waitForFunction((t) => [...document.querySelectorAll('#toast-container .toast')].some((e) => e.textContent === t), text);

describe('command center in Chromium', () => {
  let office: OfficeSession;
  let url: string;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    office = await openOfficeSession();
    ({ url, page, errors } = office);
  });

  afterAll(() => office?.close());

  it('rebinds move to Q from real key presses, refusing E, and keeps Q over a reload until the defaults are restored', async () => {
    await openCommandCenter(page);
    expect(await page.textContent('[data-command-center] h2')).toBe('Command Center');

    await page.click('[data-shortcut="move"]');
    expect(await page.textContent('[data-binding="move"]')).toBe('Press keys…');
    await page.keyboard.down('Shift'); // a lone modifier keeps the recording going
    await page.keyboard.up('Shift');
    await page.keyboard.press('e');
    await toastShown(page, 'E is already assigned');
    expect(await page.textContent('[data-binding="move"]')).toBe('Press keys…');
    await page.keyboard.press('q');
    await toastShown(page, 'Q assigned');
    expect(await bindings(page)).toMatchObject({ move: 'Q', rotate: 'E' });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('quorvane.studio-shortcuts')!));
    expect(stored.move).toBe('Q');
    expect(Object.values(stored)).not.toContain('W');

    await page.keyboard.press('Escape');
    expect(await page.$('[data-command-center]')).toBeNull();

    await gotoOffice(page, url, 2);
    await openCommandCenter(page);
    const reloaded = await bindings(page);
    expect(reloaded.move).toBe('Q');
    expect(Object.values(reloaded)).not.toContain('W');

    await page.click('[data-action="reset-shortcuts"]');
    await toastShown(page, 'Keyboard commands restored to defaults');
    expect((await bindings(page)).move).toBe('W');
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('quorvane.studio-shortcuts')!).move)).toBe('W');
  });

  it('copies a canonical command with this platform\'s folder words', async () => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
    await page.click('[data-command-center-tab="office"]');
    await page.click('[data-alias-entry="create-lane"] [data-action="copy-command"]');
    await toastShown(page, 'Command copied');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(
      '/office create a worktree for Alex in ~/Projects/my-app for adding authentication',
    );
    // The dark area around the dialog, where a user clicks to dismiss it.
    await page.click('[aria-label="Close keyboard commands"]', { position: { x: 8, y: 8 } });
    expect(await page.$('[data-command-center]')).toBeNull();
    expect(errors).toEqual([]);
  });
});
