// The campaign screens stay readable at the panel's width: the composer's form
// starts within the first screen, and the completion screen's texts keep their
// size and contrast, at the desktop window's size and at the narrow layout.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ROUTES, campaignActionPath } from '@tellaro/protocol/paths';
import { openPanelOffice, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
const LONG = { timeout: 90_000 };
const SIZES = [
  { name: 'desktop', width: 1440, height: 900 },
  { name: 'narrow', width: 520, height: 860 },
];

beforeAll(async () => {
  office = await openPanelOffice();
});
afterAll(async () => {
  await office?.stop();
});

/** WCAG contrast of an element's text against the nearest opaque background behind it. */
function contrastOf(page: Page, selector: string): Promise<number> {
  return page.$eval(selector, (element) => {
    const rgba = (text: string) => (text.match(/[\d.]+/g) ?? ['0', '0', '0', '0']).map(Number);
    const luminance = ([r, g, b]: number[]) => {
      const channel = (c: number) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const style = getComputedStyle(element);
    const color = rgba(style.color);
    const alpha = color[3] ?? 1;
    let background = [255, 255, 255];
    for (let node: Element | null = element; node; node = node.parentElement) {
      const own = getComputedStyle(node);
      const bg = rgba(own.backgroundColor);
      if (own.backgroundImage !== 'none') {
        // A gradient: take its darkest stop the text could sit on.
        const stops = [...own.backgroundImage.matchAll(/#([0-9a-f]{6})|rgba?\(([^)]*)\)/gi)].map((m) =>
          m[1] ? [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16)) : rgba(m[2]),
        );
        if (stops.length) {
          background = stops.sort((a, b) => luminance(a) - luminance(b))[0].slice(0, 3);
          break;
        }
      }
      if ((bg[3] ?? 1) > 0 && bg.length >= 3 && !(bg.length === 4 && bg[3] === 0)) {
        background = bg.slice(0, 3);
        break;
      }
    }
    const shown = color.slice(0, 3).map((c, i) => c * alpha + background[i] * (1 - alpha));
    const [hi, lo] = [luminance(shown), luminance(background)].sort((a, b) => b - a);
    return (hi + 0.05) / (lo + 0.05);
  });
}

async function openCampaigns(page: Page, size: (typeof SIZES)[number]) {
  await page.setViewportSize({ width: size.width, height: size.height });
  if (!(await page.locator('[data-office-hub]').count())) await page.click('#open-office-overview');
  await page.click('[data-office-hub] [data-hub-tab="campaigns"]');
}

describe('campaign screens at the panel\'s width', () => {
  it.each(SIZES)('the five templates are short rows and the form follows them ($name)', async (size) => {
    const { page } = office;
    await openCampaigns(page, size);
    await page.waitForSelector('[data-campaign-screen="ready"] [data-campaign-template="software"]');
    await office.shot(`campaign-composer-${size.name}`);
    const cards = await page.$$eval('[data-campaign-template]', (buttons) =>
      buttons.map((b) => ({ top: Math.round(b.getBoundingClientRect().top), height: b.getBoundingClientRect().height, overflow: b.scrollWidth - b.clientWidth })),
    );
    expect(cards).toHaveLength(5);
    for (const card of cards) {
      expect(card.overflow).toBeLessThanOrEqual(0);
      expect(card.height).toBeLessThanOrEqual(60);
    }
    // In the desktop window the name field is on the first screen, without scrolling the panel.
    if (size.name === 'desktop') {
      const field = await page.locator('[name="campaign-title"]').boundingBox();
      expect(field!.y + field!.height).toBeLessThanOrEqual(size.height);
    }
  });

  it.each(SIZES)('the completion screen is readable ($name)', async (size) => {
    const { page, companion } = office;
    if (!(await page.locator('[data-campaign-screen="finished"]').count())) {
      const created = await companion.api(ROUTES.campaigns, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ campaignType: 'document', title: 'Team handbook', objective: 'Write the handbook.', workspacePath: office.project, mode: 'auto', allowExternalDelivery: false }),
      });
      const { id } = await created.json();
      await companion.api(campaignActionPath(id, 'tick'), { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' });
    }
    await openCampaigns(page, size);
    await page.waitForSelector('[data-campaign-screen="finished"]', LONG);
    await office.shot(`campaign-complete-${size.name}`);
    await page.locator('[data-campaign-complete]').screenshot({ path: `${office.shots}/campaign-complete-card-${size.name}.png` });

    // Each deliverable shows its title and path whole, without spilling out of its row.
    const rows = await page.$$eval('.hub-deliverables button', (buttons) =>
      buttons.map((b) => ({ overflow: b.scrollWidth - b.clientWidth, height: b.getBoundingClientRect().height, font: parseFloat(getComputedStyle(b).fontSize) })),
    );
    expect(rows.length).toBe(4);
    for (const row of rows) {
      expect(row.overflow).toBeLessThanOrEqual(0);
      expect(row.font).toBeGreaterThanOrEqual(12);
      expect(row.height).toBeGreaterThanOrEqual(36);
    }
    for (const selector of ['.hub-nudge', '.hub-nudge *', '.hub-deliverables button']) {
      expect(await contrastOf(page, selector), selector).toBeGreaterThanOrEqual(4.5);
    }
    expect(office.errors).toEqual([]);
  });
});
