// The agent creator's live preview in the built office in Chromium: every step
// draws the figure, and the page never holds more than two WebGL contexts.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openOfficeSession, waitFrames, type OfficeSession } from './office-harness.ts';

let office: OfficeSession;

beforeAll(async () => {
  office = await openOfficeSession({
    width: 1440,
    height: 900,
    // Keeps every WebGL context the page makes, to count those not lost.
    prepare: (page) =>
      page.addInitScript(() => {
        const made: WebGLRenderingContext[] = [];
        Object.assign(window, { webglContexts: made });
        const original = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
          const context = (original as (...args: unknown[]) => RenderingContext | null).call(this, kind, ...rest);
          if (context && kind.startsWith('webgl') && !made.includes(context as WebGLRenderingContext)) made.push(context as WebGLRenderingContext);
          return context;
        } as typeof original;
      }),
  });
});

afterAll(async () => {
  await office?.close();
});

/** Pixels of the preview canvas that are drawn (not transparent), read back from its preserved buffer. */
function drawnPixels(page: Page): Promise<number> {
  return page.evaluate(async () => {
    const canvas = document.querySelector<HTMLCanvasElement>('canvas[data-agent-preview]');
    if (!canvas || canvas.width === 0) return 0;
    const image = new Image();
    image.src = canvas.toDataURL('image/png');
    await image.decode();
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d')!;
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let drawn = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) drawn++;
    return drawn;
  });
}

const liveContexts = (page: Page) =>
  page.evaluate(() => (window as unknown as { webglContexts: WebGLRenderingContext[] }).webglContexts.filter((c) => !c.isContextLost()).length);

describe('the agent creator', () => {
  it('draws the figure in the preview at every step, with at most two WebGL contexts in the page', async () => {
    const { page } = office;
    await page.click('#open-office-overview');
    await page.click('[data-office-hub] [data-hub-tab="employees"]');
    await page.click('[data-action="add-lane"]');
    await page.waitForSelector('[data-creator-step="0"]');
    await page.click('[data-template="developer"]');
    await page.waitForSelector('[data-creator-step="1"]');
    const drawn: number[] = [];
    const live: number[] = [];
    await expect.poll(() => drawnPixels(page), { timeout: 30_000 }).toBeGreaterThan(500);
    drawn.push(await drawnPixels(page));
    live.push(await liveContexts(page));

    await page.fill('[data-creator-field="name"]', 'Dev Two');
    await page.fill('[data-creator-field="handle"]', 'dev-two');
    await page.fill('[data-creator-field="purpose"]', 'Ships fixes');
    for (const step of [2, 3, 4]) {
      await page.click('[data-creator-next]');
      await page.waitForSelector(`[data-creator-step="${step}"]`);
      await waitFrames(page, 3);
      await expect.poll(() => drawnPixels(page), { timeout: 30_000 }).toBeGreaterThan(500);
      drawn.push(await drawnPixels(page));
    live.push(await liveContexts(page));
    }
    expect(drawn).toHaveLength(4);
    // The office's own and the preview's.
    expect(live).toEqual([2, 2, 2, 2]);
    expect(office.errors).toEqual([]);
  });
});
