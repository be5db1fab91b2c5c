// The office is framed in the part of the canvas the panel leaves free: every
// worker's figure is on screen and none is under the panel, at the desktop
// window's size, in the narrow layout, and with the panel collapsed.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { openPanelOffice, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
beforeAll(async () => {
  office = await openPanelOffice();
});
afterAll(async () => {
  await office?.stop();
});

/** Where each worker's figure is on the page (just under its tag), and what the page shows there. */
function figures(page: Page) {
  return page.$$eval('.figure-tag', (tags) =>
    tags.map((tag) => {
      const box = tag.getBoundingClientRect();
      const head = { x: box.left + box.width / 2, y: box.bottom + 12 };
      const there = document.elementFromPoint(head.x, head.y);
      return {
        name: tag.querySelector('.figure-tag-name')?.textContent ?? '',
        hidden: (tag as HTMLElement).hidden,
        head,
        onCanvas: there?.id === 'office-canvas' || Boolean(there?.closest('.figure-tag')),
      };
    }),
  );
}

async function settle(page: Page) {
  // Two frames after the layout changed: the framing and the tags follow it.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.waitForTimeout(400);
}

it.each([
  { name: 'desktop', width: 1440, height: 900 },
  { name: 'narrow', width: 520, height: 860 },
])('every worker is on screen and clear of the panel ($name)', async (size) => {
  const { page } = office;
  await page.setViewportSize({ width: size.width, height: size.height });
  await settle(page);
  await office.shot(`framing-${size.name}`);
  const seen = await figures(page);
  expect(seen.map((f) => f.name).sort()).toEqual(['Alex', 'Justin', 'Lena', 'Maya', 'Miles', 'Sam', 'Vera']);
  const panel = await page.locator('#worker-panel').boundingBox();
  for (const figure of seen) {
    expect(figure.hidden, figure.name).toBe(false);
    expect(figure.head.x, figure.name).toBeGreaterThan(0);
    expect(figure.head.x, figure.name).toBeLessThan(size.width);
    expect(figure.head.y, figure.name).toBeGreaterThan(0);
    // Not under the panel: the page shows the office itself at the figure.
    expect(figure.onCanvas, `${figure.name} at ${figure.head.x},${figure.head.y} under the panel ${JSON.stringify(panel)}`).toBe(true);
  }
  // No tag lies over another, where figures stand behind each other too.
  const boxes = await page.$$eval('.figure-tag', (tags) => tags.map((t) => t.getBoundingClientRect().toJSON() as DOMRect));
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, b] = [boxes[i], boxes[j]];
      const overlaps = a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
      expect(overlaps, `${seen[i].name} and ${seen[j].name}`).toBe(false);
    }
  }
});

it('lights the floor without burning any of it to white', async () => {
  const { page } = office;
  await page.setViewportSize({ width: 1440, height: 900 });
  await settle(page);
  const canvas = (await page.locator('#office-canvas').boundingBox())!;
  const panel = (await page.locator('#worker-panel').boundingBox())!;
  // The floor in front of the desks, where the key light's highlight lands (the figures and their tags stand behind).
  const shot = await page.screenshot({ clip: { x: canvas.x, y: canvas.y + canvas.height * 0.6, width: panel.x - canvas.x, height: canvas.height * 0.25 } });
  // Decoded in the page: the number of pixels whose every channel is at the top of the scale.
  const burnt = await page.evaluate(async (png) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
    const canvas2d = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas2d.getContext('2d')!;
    context.drawImage(bitmap, 0, 0);
    const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
    let count = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] >= 250 && data[i + 1] >= 250 && data[i + 2] >= 250) count++;
    return count;
  }, shot.toString('base64'));
  expect(burnt).toBe(0);
});

it('draws across the whole canvas again when the panel is collapsed', async () => {
  const { page } = office;
  await page.setViewportSize({ width: 1440, height: 900 });
  await settle(page);
  const before = await figures(page);
  await page.click('#worker-panel-toggle');
  await settle(page);
  const after = await figures(page);
  const spread = (list: typeof before) => Math.max(...list.map((f) => f.head.x)) - Math.min(...list.map((f) => f.head.x));
  // The same office over a wider view: the figures spread out further.
  expect(spread(after)).toBeGreaterThan(spread(before) * 1.2);
  for (const figure of after) expect(figure.onCanvas, figure.name).toBe(true);
  await page.click('#worker-panel-toggle');
});
