// The panel's overlays in Chromium on the built office: the hover badge over a
// worker figure, diagnostics switched on from the Debug view, and dragging the
// diagnostics window, whose place survives a reload.
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { framedView, openOfficeSession, projectFromStartCamera, REPO_ROOT, waitFrames, type FramedView, type OfficeSession } from './office-harness.ts';

const WIDTH = 1280;
const HEIGHT = 800;

let framed: FramedView | undefined;
const onScreen = (point: Vector3) => projectFromStartCamera(point, { width: WIDTH, height: HEIGHT }, framed);

const badgeShown = (page: Page) => page.$eval('.worker-hover-badge', (b) => !(b as HTMLElement).hidden);

describe('panel overlays in Chromium', () => {
  let office: OfficeSession;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    office = await openOfficeSession({ width: WIDTH, height: HEIGHT });
    framed = await framedView(office.page);
    ({ page, errors } = office);
  });

  afterAll(() => office?.close());

  it('shows the hover badge beside the pointer over a worker and hides it when the pointer leaves', async () => {
    // Alex's body centre: start position (-3, 1, 1.2), body 1 unit above it.
    const alex = onScreen(new Vector3(-3, 2, 1.2));
    await page.mouse.move(alex.x - 200, alex.y - 200);
    await page.mouse.move(alex.x, alex.y, { steps: 4 });
    await page.waitForFunction(() => !(document.querySelector('.worker-hover-badge') as HTMLElement).hidden);
    await page.mouse.move(alex.x + 2, alex.y + 1);
    expect(await page.textContent('.whb-name')).toBe('Alex');
    expect(await page.textContent('.whb-sub')).toBe('Development Lane · @alex');
    const box = (await page.locator('.worker-hover-badge').boundingBox())!;
    expect(box.x).toBeCloseTo(alex.x + 2 + 18, 0);
    expect(box.y).toBeCloseTo(alex.y + 1 + 18, 0);
    await page.screenshot({ path: join(REPO_ROOT, 'build/test-tmp/panel-hover-badge.png') });
    await page.mouse.move(40, HEIGHT - 40, { steps: 4 });
    await page.waitForFunction(() => (document.querySelector('.worker-hover-badge') as HTMLElement).hidden);
  });

  it.each([
    ['the panel', { x: WIDTH - 120, y: 420 }],
    ['the top bar', { x: 420, y: 30 }],
  ])('hides the hover badge when the pointer leaves a figure straight onto %s', async (_, away) => {
    const alex = onScreen(new Vector3(-3, 2, 1.2));
    await page.mouse.move(alex.x - 200, alex.y - 200);
    await page.mouse.move(alex.x, alex.y, { steps: 4 });
    await page.waitForFunction(() => !(document.querySelector('.worker-hover-badge') as HTMLElement).hidden);
    // One move: the canvas never sees the pointer over empty floor on the way.
    await page.mouse.move(away.x, away.y);
    await page.waitForFunction(() => (document.querySelector('.worker-hover-badge') as HTMLElement).hidden);
    expect(await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.id !== 'office-canvas', [away.x, away.y])).toBe(true);
    // Coming straight back onto the figure shows it again.
    await page.mouse.move(alex.x, alex.y);
    await page.waitForFunction(() => !(document.querySelector('.worker-hover-badge') as HTMLElement).hidden);
    await page.mouse.move(40, HEIGHT - 40, { steps: 4 });
    await page.waitForFunction(() => (document.querySelector('.worker-hover-badge') as HTMLElement).hidden);
  });

  it('switches diagnostics on from the Debug view: frame rate, worker lines, no badge', async () => {
    await page.click('[data-hub-tab="employees"]');
    await page.click('[data-worker-id="alex"]');
    await page.click('[data-view="details"]');
    expect(await page.isHidden('#diagnostics-panel')).toBe(true);
    await page.click('[data-action="debug-toggle"]');
    expect(await page.isVisible('#diagnostics-panel')).toBe(true);
    await page.waitForFunction(() => /^\d+$/.test(document.getElementById('diagnostics-fps')!.textContent ?? ''));
    const lines = (await page.textContent('#diagnostics-workers'))!.split('\n');
    expect(lines).toContain('●  Alex    idle');
    expect(lines).toHaveLength(7);
    expect(await page.textContent('[data-render-health]')).toMatch(/^\d+ FPS$/);
    // Workstation labels show while diagnostics are on.
    expect(await page.locator('.workstation-label:visible').count()).toBeGreaterThan(0);

    const alex = onScreen(new Vector3(-3, 2, 1.2));
    await page.mouse.move(alex.x - 150, alex.y - 150);
    await page.mouse.move(alex.x, alex.y, { steps: 4 });
    await waitFrames(page, 3);
    expect(await badgeShown(page)).toBe(false);
  });

  it('drags the diagnostics window inside the window and keeps its place across a reload', async () => {
    const header = (await page.locator('#diagnostics-panel .diagnostics-header').boundingBox())!;
    await page.mouse.move(header.x + 20, header.y + 10);
    await page.mouse.down();
    await page.mouse.move(WIDTH + 400, 200, { steps: 5 });
    await page.mouse.up();
    const panel = (await page.locator('#diagnostics-panel').boundingBox())!;
    expect(Math.round(panel.x + panel.width)).toBe(WIDTH - 8);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('quorvane.debug-position')!));
    expect(stored.left).toBe(Math.round(panel.x));

    await page.reload();
    await page.waitForSelector('[data-office-hub]');
    await page.click('[data-hub-tab="employees"]');
    await page.click('[data-worker-id="maya"]');
    await page.click('[data-view="details"]');
    await page.click('[data-action="debug-toggle"]');
    const again = (await page.locator('#diagnostics-panel').boundingBox())!;
    expect(Math.round(again.x)).toBe(stored.left);
    expect(Math.round(again.y)).toBe(stored.top);
    expect(errors).toEqual([]);
  });
});
