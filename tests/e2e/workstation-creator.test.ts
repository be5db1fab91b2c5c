import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { atFullResolution, canvasStats, framedView, gotoOffice, openOfficeSession, projectFromStartCamera, waitFrames, type OfficeSession } from './office-harness';

/**
 * Counts the page's WebGL contexts: every one a canvas hands out, and which of
 * them are still alive (a disposed engine loses its context).
 */
function trackWebGlContexts(): void {
  const contexts: WebGLRenderingContext[] = [];
  (window as unknown as { liveWebGlContexts: () => number }).liveWebGlContexts = () =>
    contexts.filter((c) => !c.isContextLost()).length;
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, type: string, ...rest: unknown[]) {
    const context = (original as (...args: unknown[]) => RenderingContext | null).call(this, type, ...rest);
    if (context && /webgl/.test(type) && !contexts.includes(context as WebGLRenderingContext)) {
      contexts.push(context as WebGLRenderingContext);
    }
    return context;
  } as typeof original;
}

const liveContexts = (page: Page) => page.evaluate(() => (window as unknown as { liveWebGlContexts: () => number }).liveWebGlContexts());

/** Mean colour of a small box around a screen point, and whether it is the magenta the test paints the desk. */
async function magentaAround(page: Page, point: { x: number; y: number }): Promise<boolean> {
  await atFullResolution(page);
  const { mean } = await canvasStats(page, { x: point.x - 6, y: point.y - 3, width: 12, height: 6 });
  const [r, g, b] = mean;
  return r - g > 120 && b - g > 120;
}

describe('workstation creator in Chromium', () => {
  let office: OfficeSession;
  let url: string;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    office = await openOfficeSession({ prepare: (p) => p.addInitScript(trackWebGlContexts) });
    ({ url, page, errors } = office);
  });

  afterAll(() => office?.close());

  it('creates a workstation through the four steps; its desk and label appear in the office, and it is still there after a reload', async () => {
    // The first added workstation stands at (0, 0, 13): its desk top is 0.9 up.
    const deskTop = projectFromStartCamera(new Vector3(0, 0.9, 13), undefined, await framedView(page));
    expect(await magentaAround(page, deskTop)).toBe(false);
    await page.click('[data-hub-tab="workstations"]');
    await page.click('[data-action="add-workstation"]');
    await page.waitForSelector('[data-workstation-creator]');
    expect(await liveContexts(page)).toBe(2); // the office's and the creator's picture, nothing more

    await page.click('[data-action="workstation-next"]'); // Development, the template it starts with
    await page.fill('[data-workstation-form] [name="name"]', 'Ops Bay');
    await page.fill('[data-workstation-form] [name="handle"]', 'Ops Bay!');
    await page.fill('[data-workstation-form] [name="purpose"]', 'Keeps the office running');
    await page.click('[data-action="workstation-next"]');
    await page.fill('[data-workstation-form] [name="color"]', '#ff00ff');
    await page.selectOption('[data-workstation-form] [name="assignedWorkerId"]', 'miles');
    await page.click('[data-action="workstation-next"]');
    expect(await page.textContent('[data-review="id"]')).toBe('ops-bay-');
    expect(await page.isDisabled('[data-action="workstation-create"]')).toBe(true);
    await page.click('[data-action="workstation-test"]');
    await page.screenshot({ path: '/tmp/workstation-creator-review.png' });
    expect(await liveContexts(page)).toBe(2); // each render replaced the picture instead of adding one
    // The hint sits with the picture's captions, not over the dialog's footer.
    const aside = (await page.locator('.workstation-preview').boundingBox())!;
    const hint = (await page.locator('.workstation-preview .hub-preview-hint').boundingBox())!;
    expect(hint.y).toBeGreaterThanOrEqual(aside.y);
    expect(hint.y + hint.height).toBeLessThanOrEqual(aside.y + aside.height + 0.5);
    await page.click('[data-action="workstation-create"]');

    await page.waitForFunction(() =>
      [...document.querySelectorAll('#toast-container .toast')].some((t) => t.textContent === 'Ops Bay added to the office'),
    );
    expect(await page.$('[data-workstation-creator]')).toBeNull();
    expect(await liveContexts(page)).toBe(1);
    expect(await page.textContent('[data-hub-workstations] [data-workstation-id="ops-bay-"]')).toContain('@miles');

    // The desk in its chosen colour, and its label hung over it from the next frame.
    await waitFrames(page, 3);
    await page.screenshot({ path: '/tmp/workstation-creator-office.png' });
    expect(await magentaAround(page, deskTop)).toBe(true);
    const label = '.workstation-label[data-workstation-id="ops-bay-"]';
    expect(await page.getAttribute(label, 'style')).toMatch(/translate\(/);
    expect(await page.isHidden(label)).toBe(true); // like every label, until the debug view shows it

    // The desk is the workstation's: picking it shows the workstation.
    await page.mouse.click(deskTop.x, deskTop.y);
    await page.waitForFunction(() => document.querySelector('#worker-panel')?.textContent?.includes('Ops Bay'));
    expect(await page.textContent('#worker-panel')).toContain('Workstation Overview');

    // Kept: after a reload the office builds it with the others.
    await gotoOffice(page, url, 2);
    expect(await page.$(label)).not.toBeNull();
    await page.click('[data-hub-tab="workstations"]');
    expect(await page.textContent('[data-hub-workstations] [data-workstation-id="ops-bay-"]')).toContain('@miles');

    // The debug view shows its label, hung over the desk like every other.
    await page.click('[data-hub-tab="employees"]');
    await page.click('[data-worker-id="alex"]');
    await page.click('[data-view="details"]');
    await page.click('[data-action="debug-toggle"]');
    await waitFrames(page, 2);
    expect(await page.isVisible(label)).toBe(true);
    expect(await page.textContent(label)).toBe('ops-bay-');
    const anchor = projectFromStartCamera(new Vector3(0, 1.8, 13), undefined, await framedView(page));
    const box = (await page.locator(label).boundingBox())!;
    expect(Math.abs(box.x - anchor.x)).toBeLessThan(2);
    expect(Math.abs(box.y - anchor.y)).toBeLessThan(2);
    expect(errors).toEqual([]);
  });
});
