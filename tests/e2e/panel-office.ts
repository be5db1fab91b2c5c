// Support for the worker panel's end-to-end tests: the built office served by
// the real companion (real Codex CLI against the fake model), in Chromium.
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Dialog, Page } from 'playwright-core';
import { makeTestRoot, startCompanion, type RunningCompanion } from '../support/companion-harness.ts';
import type { FakeModel } from '../fake-model/server.ts';
import { collectPageErrors, launchChromium, OFFICE_DIST } from './office-harness.ts';

export interface PanelOffice {
  companion: RunningCompanion;
  browser: Browser;
  page: Page;
  errors: string[];
  /** A real project folder; the stand-in folder picker answers with it. */
  project: string;
  /** Where screenshots go. */
  shots: string;
  /** Answers the page's next prompt/confirm dialogs in order (a string fills a prompt, true/false a confirm). */
  answerDialogs(...answers: (string | boolean)[]): string[];
  shot(name: string): Promise<string>;
  stop(): Promise<void>;
}

export interface PanelOfficeOptions {
  /** More environment for the companion. */
  env?: Record<string, string>;
  /** Runs in the page before the office's own scripts. */
  initScript?: () => void;
  /** The model the companion's Codex talks to; a fresh one when not given. */
  fakeModel?: FakeModel;
}

/** Starts a companion whose PATH has a stand-in `zenity` that picks `project` (or its loop.js), and opens the office. */
export async function openPanelOffice(options: PanelOfficeOptions = {}): Promise<PanelOffice> {
  const root = makeTestRoot('panel-e2e');
  const project = join(root, 'project');
  const bin = join(root, 'bin');
  const shots = join(root, 'shots');
  for (const dir of [project, bin, shots]) mkdirSync(dir, { recursive: true });
  writeFileSync(join(project, 'loop.js'), 'for (let i = 0; i <= 10; i++) console.log(i);\n');
  // Folder requests get the project, file requests its loop.js.
  writeFileSync(
    join(bin, 'zenity'),
    `#!/bin/sh\ncase "$*" in *--directory*) printf '%s\\n' ${JSON.stringify(project)} ;; *) printf '%s\\n' ${JSON.stringify(join(project, 'loop.js'))} ;; esac\n`,
  );
  chmodSync(join(bin, 'zenity'), 0o755);

  const companion = await startCompanion({
    pathPrepend: [bin],
    // The picker needs a desktop session to exist; the stand-in never opens the display.
    env: { DISPLAY: ':99', ...options.env },
    officeDir: OFFICE_DIST,
    fakeModel: options.fakeModel,
  });
  const browser = await launchChromium();
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = collectPageErrors(page);
  const queued: (string | boolean)[] = [];
  const asked: string[] = [];
  page.on('dialog', (dialog: Dialog) => {
    asked.push(dialog.message());
    const answer = queued.shift();
    if (answer === undefined || answer === false) void dialog.dismiss();
    else void dialog.accept(typeof answer === 'string' ? answer : undefined);
  });
  if (options.initScript) await page.addInitScript(options.initScript);
  // The address the shell prints for the browser, with the app's secret.
  await page.goto(`${companion.origin}/?token=${companion.token}`);
  await page.waitForSelector('#worker-panel [data-office-hub], #worker-panel .wp-details', { timeout: 60_000 });

  return {
    companion,
    browser,
    page,
    errors,
    project,
    shots,
    answerDialogs(...answers) {
      queued.push(...answers);
      return asked;
    },
    async shot(name) {
      const file = join(shots, `${name}.png`);
      await page.screenshot({ path: file });
      return file;
    },
    async stop() {
      await browser.close();
      await companion.stop();
    },
  };
}

/** Selects a worker from the office hub's Employees tab (the Office button first brings the hub back). */
export async function selectWorker(page: Page, workerId: string): Promise<void> {
  if (!(await page.locator('[data-office-hub]').count())) await page.click('#open-office-overview');
  await page.click('[data-office-hub] [data-hub-tab="employees"]');
  await page.click(`[data-office-hub] [data-worker-id="${workerId}"]`);
  await page.waitForSelector(`.wp-details[data-worker="${workerId}"]`);
}

/** Opens the composer through an inventory item's Use button. */
export async function useInventoryItem(page: Page, itemName: string): Promise<void> {
  await page.click('[data-view="inventory"]');
  await page
    .locator('[data-view-section="inventory"] [data-inventory-category]', { hasText: itemName })
    .first()
    .locator('[data-action="item-use"]')
    .click();
  await page.waitForSelector('[data-composer-form]');
}

/** Waits for something that depends on a Codex run; a timeout says what the companion logged. */
export async function afterCodex<T>(office: PanelOffice, waiting: Promise<T>): Promise<T> {
  try {
    return await waiting;
  } catch (error) {
    throw new Error(`${(error as Error).message}\n--- companion log (tail) ---\n${office.companion.logs().slice(-4000)}`);
  }
}

export function toast(page: Page, text: string) {
  return page.locator('#toast-container .toast', { hasText: text });
}

/**
 * A toast that appears after this call: the toasts on screen now (an earlier
 * test's may still be shown) are marked, and only unmarked ones match.
 */
export async function nextToast(page: Page, text: string) {
  await page.evaluate(() => document.querySelectorAll('#toast-container .toast').forEach((t) => t.setAttribute('data-seen', '')));
  return page.locator('#toast-container .toast:not([data-seen])', { hasText: text });
}
