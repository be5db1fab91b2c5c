// With the debug view on, the office names every worker with a 3D name card
// and every desk with a label: none covers another worker's head, another
// card or another label, seen in Chromium at the desktop window's size.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { headUnder, type Box } from '../../office/app/tag-layout.ts';
import { showNameCards } from './card-text.ts';
import { atFullResolution, waitFrames } from './office-harness.ts';
import { openPanelOffice, selectWorker, type PanelOffice } from './panel-office.ts';

const WORKERS = ['Alex', 'Justin', 'Lena', 'Maya', 'Miles', 'Sam', 'Vera'];

let office: PanelOffice;
beforeAll(async () => {
  office = await openPanelOffice();
});
afterAll(async () => {
  await office?.stop();
});

/** Each worker's head on the page: under the point its tag hangs from (the first translation of the tag). */
function heads(page: Page): Promise<{ name: string; box: Box }[]> {
  return page
    .$$eval('.figure-tag', (tags) =>
      tags.map((tag) => {
        const [, x, y] = /translate\(([-\d.]+)px, ([-\d.]+)px\)/.exec((tag as HTMLElement).style.transform)!;
        return { name: tag.querySelector('.figure-tag-name')!.textContent!, x: Number(x), y: Number(y) };
      }),
    )
    .then((points) => points.map(({ name, x, y }) => ({ name, box: headUnder(x, y) })));
}

/** Keeps the office's picture as it is now in the page, under `slot`. */
async function keepPicture(page: Page, slot: 'before' | 'after'): Promise<void> {
  await atFullResolution(page);
  await page.evaluate(async (slot) => {
    const canvas = document.querySelector<HTMLCanvasElement>('#office-canvas')!;
    const image = new Image();
    image.src = canvas.toDataURL('image/png');
    await image.decode();
    const copy = new OffscreenCanvas(canvas.width, canvas.height);
    copy.getContext('2d')!.drawImage(image, 0, 0);
    (globalThis as any)[`__picture_${slot}`] = copy.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
  }, slot);
}

/**
 * The name cards as the canvas shows them: the light, card-coloured pixels the
 * debug view added to the picture kept before it, grouped into connected
 * patches (two cards that overlap or touch make one), each patch's box in page pixels.
 */
async function cardPatches(page: Page): Promise<Box[]> {
  await keepPicture(page, 'after');
  return page.evaluate(() => {
    const canvas = document.querySelector<HTMLCanvasElement>('#office-canvas')!;
    const before: Uint8ClampedArray = (globalThis as any).__picture_before;
    const after: Uint8ClampedArray = (globalThis as any).__picture_after;
    const { width, height } = canvas;
    const card = new Uint8Array(width * height);
    for (let i = 0; i < card.length; i++) {
      const o = i * 4;
      const changed = Math.max(Math.abs(after[o] - before[o]), Math.abs(after[o + 1] - before[o + 1]), Math.abs(after[o + 2] - before[o + 2])) > 5;
      // The card's cream, over whatever lies behind; its text, border and the floor's markers are darker.
      card[i] = changed && Math.min(after[o], after[o + 1], after[o + 2]) >= 200 ? 1 : 0;
    }
    const frame = canvas.getBoundingClientRect();
    const scale = frame.width / width;
    const boxes = [];
    const queue = new Int32Array(width * height);
    for (let start = 0; start < card.length; start++) {
      if (card[start] !== 1) continue;
      let [head, tail, count] = [0, 0, 0];
      let [left, right, top, bottom] = [width, 0, height, 0];
      queue[tail++] = start;
      card[start] = 2;
      while (head < tail) {
        const i = queue[head++];
        const x = i % width;
        const y = (i - x) / width;
        count++;
        [left, right, top, bottom] = [Math.min(left, x), Math.max(right, x + 1), Math.min(top, y), Math.max(bottom, y + 1)];
        for (const next of [x > 0 ? i - 1 : -1, x < width - 1 ? i + 1 : -1, y > 0 ? i - width : -1, y < height - 1 ? i + width : -1]) {
          if (next >= 0 && card[next] === 1) {
            card[next] = 2;
            queue[tail++] = next;
          }
        }
      }
      // A few stray pixels at an edge are no card.
      if (count >= 300) boxes.push({ left: frame.left + left * scale, right: frame.left + right * scale, top: frame.top + top * scale, bottom: frame.top + bottom * scale });
    }
    return boxes;
  });
}

/** The patches once the cards are made and drawn: the same twice running. */
async function drawnCards(page: Page): Promise<Box[]> {
  let last = '';
  for (let attempt = 0; attempt < 40; attempt++) {
    const patches = await cardPatches(page);
    const now = JSON.stringify(patches);
    if (patches.length > 0 && now === last) return patches;
    last = now;
    await page.waitForTimeout(250);
  }
  throw new Error(`the name cards did not settle: ${last}`);
}

const crosses = (a: Box, b: Box) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const at = (box: Box) => `${box.left.toFixed(0)},${box.top.toFixed(0)}–${box.right.toFixed(0)},${box.bottom.toFixed(0)}`;

it('with the debug view on, no name card or desk label covers a head, a card or another label (1440 × 900)', async () => {
  const { page } = office;
  await page.setViewportSize({ width: 1440, height: 900 });
  await selectWorker(page, 'alex');
  await page.click('[data-view="details"]');
  await waitFrames(page, 3);
  const seen = await heads(page);
  expect(seen.map((h) => h.name).sort()).toEqual(WORKERS);
  await keepPicture(page, 'before');

  await showNameCards(page);
  await page.waitForSelector('.workstation-label:not([hidden])');
  const cards = await drawnCards(page);
  await office.shot('labels-debug-view');
  const desks = await page.$$eval('.workstation-label:not([hidden])', (labels) =>
    labels.map((l) => ({ name: l.textContent!, box: l.getBoundingClientRect().toJSON() as Box })),
  );
  expect(desks.length).toBe(7);

  // One patch a worker: two cards over each other would have made one of them.
  expect(cards.map(at), 'the cards on screen').toHaveLength(WORKERS.length);
  for (const [i, card] of cards.entries()) {
    for (const head of seen) expect(crosses(card, head.box), `the card at ${at(card)} over ${head.name}'s head`).toBe(false);
    for (const other of cards.slice(i + 1)) expect(crosses(card, other), `cards at ${at(card)} and ${at(other)}`).toBe(false);
  }
  for (const [i, desk] of desks.entries()) {
    for (const head of seen) expect(crosses(desk.box, head.box), `${desk.name} over ${head.name}'s head`).toBe(false);
    for (const card of cards) expect(crosses(desk.box, card), `${desk.name} over the card at ${at(card)}`).toBe(false);
    for (const other of desks.slice(i + 1)) expect(crosses(desk.box, other.box), `${desk.name} over ${other.name}`).toBe(false);
  }
  expect(office.errors).toEqual([]);
});
