// What the office draws on its figures' name cards, read back in end-to-end tests.
import type { Page } from 'playwright-core';

/**
 * Records what the page draws with fillText, per canvas and line height: the
 * figures' name cards are canvases the GUI draws text on (only the lines that
 * changed are redrawn), so this is what a figure's card shows now.
 */
export function recordCardText(): void {
  const cards = new Map<object, Map<number, string>>();
  (globalThis as any).__cardLines = () => [...cards.values()].map((lines) => [...lines.entries()].sort(([a], [b]) => a - b).map(([, text]) => text));
  const contexts = [globalThis.CanvasRenderingContext2D, (globalThis as any).OffscreenCanvasRenderingContext2D].filter(Boolean);
  for (const context of contexts) {
    const fillText = context.prototype.fillText;
    context.prototype.fillText = function (this: CanvasRenderingContext2D, text: string, x: number, y: number, ...rest: any[]) {
      if (!cards.has(this.canvas)) cards.set(this.canvas, new Map());
      cards.get(this.canvas)!.set(Math.round(y), String(text));
      return fillText.call(this, text, x, y, ...rest);
    };
  }
}


/**
 * The name cards belong to the debug view and are made at its first showing:
 * switch it on from the selected worker's Details view, as a user would.
 */
export async function showNameCards(page: Page): Promise<void> {
  await page.click('[data-view="details"]');
  await page.click('[data-action="debug-toggle"]');
}
