// The office says so while its companion does not answer, and stops saying
// so when a companion answers again: the built office in Chromium, a real
// companion stopped and a new one started on the same port and data.
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, expect, it } from 'vitest';
import { makeTestRoot, startCompanion, type RunningCompanion } from '../support/companion-harness.ts';
import { collectPageErrors, launchChromium, OFFICE_DIST } from './office-harness.ts';

const running: RunningCompanion[] = [];
// Outside both companions' own folders, so the second finds the first's records and secret.
const shared = makeTestRoot('companion-banner');
const dataDir = path.join(shared, 'data');
afterAll(async () => {
  for (const companion of running) await companion.stop();
  fs.rmSync(shared, { recursive: true, force: true });
});

it('shows the banner while the companion is away and takes it away when it answers again', async () => {
  const first = await startCompanion({ officeDir: OFFICE_DIST, env: { QUORVANE_DATA_DIR: dataDir } });
  running.push(first);
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    const errors = collectPageErrors(page);
    await page.goto(`${first.origin}/?token=${first.token}`);
    await page.waitForSelector('#worker-panel [data-office-hub]', { timeout: 60_000 });
    expect(await page.locator('[data-companion-banner]').count()).toBe(0);

    await first.stop();
    const banner = page.locator('[data-companion-banner]');
    await banner.waitFor({ timeout: 20_000 });
    expect(await banner.textContent()).toBe('The Tellaro companion is not answering; it is being restarted');
    const box = await banner.boundingBox();
    expect(box).toMatchObject({ x: 0, y: 0, width: 1440 });

    // What the shell does: a new companion on the same address, with the same data and so the same secret.
    const second = await startCompanion({
      officeDir: OFFICE_DIST,
      env: { QUORVANE_COMPANION_PORT: String(first.port), QUORVANE_DATA_DIR: dataDir },
    });
    running.push(second);
    expect(second.token).toBe(first.token);
    await banner.waitFor({ state: 'detached', timeout: 20_000 });
    // The failed asks while it was away are the only errors the page saw.
    expect(errors.filter((e) => !/Failed to load resource|ERR_CONNECTION_REFUSED|Failed to fetch|\/local-api\//.test(e))).toEqual([]);
  } finally {
    await browser.close();
  }
}, 120_000);
