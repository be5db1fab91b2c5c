import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeGlb, makeGltf } from '../support/make-glb.mjs';
import { collectPageErrors, gotoOffice, openOfficeSession, projectFromStartCamera, waitFrames, type OfficeSession } from './office-harness';

const WIDTH = 1280;
const HEIGHT = 800;

/** Where Alex's figure tag stands on screen (it follows his figure's root). */
async function alexTag(page: Page): Promise<{ x: number; y: number }> {
  const transform = await page.$$eval('.figure-tag', (tags) => {
    const tag = tags.find((t) => t.querySelector('.figure-tag-name')?.textContent === 'Alex') as HTMLElement;
    return tag.style.transform;
  });
  const match = /translate\(([-\d.]+)px,\s*([-\d.]+)px\)/.exec(transform);
  if (!match) throw new Error(`not a translation: ${transform}`);
  return { x: Number(match[1]), y: Number(match[2]) };
}

/**
 * The reddest pixel on the screen line from `from` to `to`: the move gizmo's x
 * arrow, which the utility layer draws over the office in red.
 */
async function reddestOnLine(page: Page, from: { x: number; y: number }, to: { x: number; y: number }): Promise<{ x: number; y: number; redness: number }> {
  return page.evaluate(
    async ({ from, to }) => {
      const canvas = document.querySelector('canvas') as HTMLCanvasElement;
      const image = new Image();
      image.src = canvas.toDataURL('image/png');
      await image.decode();
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      const context = copy.getContext('2d')!;
      context.drawImage(image, 0, 0);
      const scale = canvas.width / canvas.clientWidth;
      let best = { x: from.x, y: from.y, redness: -Infinity };
      for (let i = 0; i <= 200; i++) {
        const x = from.x + ((to.x - from.x) * i) / 200;
        const y = from.y + ((to.y - from.y) * i) / 200;
        const [r, g, b] = context.getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data;
        const redness = r - (g + b) / 2;
        if (redness > best.redness) best = { x, y, redness };
      }
      return best;
    },
    { from, to },
  );
}

async function toastSaying(page: Page, text: string): Promise<void> {
  await page.waitForFunction((t) => [...document.querySelectorAll('.toast')].some((e) => e.textContent?.includes(t)), text, { timeout: 20_000 });
}

/** The stored studio layout, as the page keeps it. */
function storedLayout(page: Page): Promise<Record<string, { position: number[]; rotation: number[]; scaling: number[]; kind?: string; title?: string }>> {
  return page.evaluate(() => JSON.parse(localStorage.getItem('quorvane.studio-layout') ?? '{}'));
}

/**
 * Makes every frame take longer than the office's frame-rate floor allows, until the office draws at
 * a coarser resolution (as it does on a slow machine), then lets the frames run freely again.
 */
async function drawCoarser(page: Page): Promise<void> {
  await page.evaluate(() => {
    const slow = () => {
      const until = performance.now() + 45;
      while (performance.now() < until);
      const canvas = document.querySelector('canvas') as HTMLCanvasElement;
      if (canvas.width === canvas.clientWidth) requestAnimationFrame(slow);
    };
    requestAnimationFrame(slow);
  });
  await page.waitForFunction(
    () => {
      const canvas = document.querySelector('canvas') as HTMLCanvasElement;
      return canvas.width < canvas.clientWidth;
    },
    undefined,
    { timeout: 30_000 },
  );
}

async function openStudio(page: Page): Promise<void> {
  await page.click('[data-hub-tab="studio"]');
  await page.waitForSelector('[data-studio-objects] [data-studio-target="worker:alex"]', { timeout: 60_000 });
}

describe('office studio in Chromium', () => {
  let office: OfficeSession;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    office = await openOfficeSession({ width: WIDTH, height: HEIGHT });
    ({ page, errors } = office);
  });

  afterAll(() => office?.close());

  it('drags Alex with the move gizmo, undoes, redoes, saves, and finds him there after a reload', async () => {
    const start = await alexTag(page);
    await openStudio(page);
    await page.click('[data-studio-target="worker:alex"]');
    await page.waitForFunction(() => document.querySelector('[data-studio-selection-title]')?.textContent === 'Alex');
    expect(await page.isDisabled('[data-studio-undo]')).toBe(true);
    await waitFrames(page, 3);

    // The grid's red x axis would be found too: it goes while the arrow is looked for.
    await page.click('[data-studio-switch="grid"]');
    await page.waitForSelector('[data-studio-switch="grid"][aria-pressed="false"]');
    await waitFrames(page, 3);
    // Alex's root stands at (-3, 1, 1.2) at start and his body reaches two units up: the gizmo stands
    // in the middle of him, and its x arrow points along +x from there.
    const root = projectFromStartCamera(new Vector3(-3, 2, 1.2), { width: WIDTH, height: HEIGHT });
    const ahead = projectFromStartCamera(new Vector3(-2, 2, 1.2), { width: WIDTH, height: HEIGHT });
    const arrow = await reddestOnLine(page, { x: root.x + 6, y: root.y }, ahead);
    expect(arrow.redness).toBeGreaterThan(30);

    await page.mouse.move(arrow.x, arrow.y);
    await waitFrames(page, 2);
    await page.mouse.down();
    for (let step = 1; step <= 10; step++) {
      await page.mouse.move(arrow.x + step * 12, arrow.y);
      await waitFrames(page, 1);
    }
    await page.mouse.up();
    await waitFrames(page, 3);

    const moved = await alexTag(page);
    expect(moved.x - start.x).toBeGreaterThan(40);
    expect(Math.abs(moved.y - start.y)).toBeLessThan(6);
    await page.waitForSelector('[data-studio-undo]:not([disabled])');

    await page.click('[data-studio-undo]');
    await toastSaying(page, 'Studio change undone');
    await waitFrames(page, 3);
    const undone = await alexTag(page);
    expect(undone.x).toBeCloseTo(start.x, 0);
    expect(undone.y).toBeCloseTo(start.y, 0);

    await page.click('[data-studio-redo]');
    await toastSaying(page, 'Studio change restored');
    await waitFrames(page, 3);
    expect((await alexTag(page)).x).toBeCloseTo(moved.x, 0);

    await page.click('[data-studio-save]');
    await toastSaying(page, 'Office Studio layout saved');
    const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('quorvane.studio-layout') ?? '{}'));
    // The snap step of 0.5 units leaves Alex on the grid, right of where he started.
    const [x, y, z] = saved['worker:alex'].position;
    expect(x).toBeGreaterThan(-3);
    expect(Math.abs((x * 2) % 1)).toBeLessThan(1e-6);
    expect(y).toBeCloseTo(1, 5);
    expect(z).toBeCloseTo(1.2, 5);
    expect(saved['station:research-desk'].interaction).toHaveLength(3);

    await page.reload();
    await page.waitForFunction(() => [...document.querySelectorAll<HTMLElement>('.figure-tag')].some((t) => t.style.transform), undefined, {
      timeout: 60_000,
    });
    await waitFrames(page, 3);
    const reloaded = await alexTag(page);
    expect(reloaded.x).toBeCloseTo(moved.x, 0);
    expect(reloaded.y).toBeCloseTo(moved.y, 0);
  });

  it('imports a small GLB the test made, places it, deletes it, and brings it back with undo', async () => {
    await openStudio(page);
    const cards = () => page.$$eval('[data-studio-target^="asset:import-"]', (all) => all.length);
    expect(await cards()).toBe(0);
    await page.setInputFiles('[data-studio-file]', { name: 'crate.glb', mimeType: 'model/gltf-binary', buffer: Buffer.from(makeGlb({ bytes: 4096 })) });
    await toastSaying(page, 'crate.glb imported with materials and textures');
    await page.waitForSelector('[data-studio-target^="asset:import-"].selected');
    expect(await page.textContent('[data-studio-selection-detail]')).toBe('Imported or library asset selected');

    // A file that only claims to be a model is refused before parsing, and nothing is added.
    await page.setInputFiles('[data-studio-file]', { name: 'fake.glb', mimeType: 'model/gltf-binary', buffer: Buffer.from('not a model at all, just text') });
    await toastSaying(page, 'fake.glb is not a binary glTF file');
    expect(await cards()).toBe(1);

    await page.locator('canvas').first().focus().catch(() => undefined);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Delete');
    await toastSaying(page, 'Selected Studio asset deleted');
    await page.waitForFunction(() => document.querySelectorAll('[data-studio-target^="asset:import-"]').length === 0);
    await page.waitForFunction(
      () => document.querySelector('[data-studio-selection-detail]')?.textContent === 'The asset was removed from the office.',
    );

    await page.keyboard.press('Control+z');
    await page.waitForSelector('[data-studio-target^="asset:import-"]');
    expect(errors).toEqual([]);
  });

  it('imports a text .gltf with its buffer embedded, and refuses one that names a file beside it with a sentence', async () => {
    await openStudio(page);
    const cards = () => page.$$eval('[data-studio-target^="asset:import-"]', (all) => all.length);
    const before = await cards();
    await page.setInputFiles('[data-studio-file]', { name: 'shelf.gltf', mimeType: 'model/gltf+json', buffer: Buffer.from(makeGltf({ bytes: 2048 })) });
    await toastSaying(page, 'shelf.gltf imported with materials and textures');
    await expect.poll(cards).toBe(before + 1);

    await page.setInputFiles('[data-studio-file]', { name: 'split.gltf', mimeType: 'model/gltf+json', buffer: Buffer.from(makeGltf({ external: true })) });
    await toastSaying(page, 'split.gltf needs files beside it (fixture.bin), which cannot be imported: choose a .glb, or a .gltf with its buffers and images embedded');
    expect(await cards()).toBe(before + 1);
    expect(errors).toEqual([]);
  });

  it('places decor by a click and by a drop, imports a model, and a saved layout brings them all back after a reload', async () => {
    await openStudio(page);
    await page.click('[data-studio-library-kind="plant"]');
    await page.waitForSelector('[data-studio-target^="asset:plant-"].selected');

    // A drop lands where it was dropped, also while the office draws below full resolution.
    await drawCoarser(page);
    const spot = projectFromStartCamera(new Vector3(3, 0, -2), { width: WIDTH, height: HEIGHT });
    await page.dragAndDrop('[data-studio-library-kind="sofa"]', 'canvas.office-canvas', { targetPosition: spot });
    await page.waitForSelector('[data-studio-target^="asset:sofa-"].selected');

    await page.setInputFiles('[data-studio-file]', { name: 'lamp-model.glb', mimeType: 'model/gltf-binary', buffer: Buffer.from(makeGlb({ bytes: 2048 })) });
    await toastSaying(page, 'lamp-model.glb imported with materials and textures');
    await page.click('[data-studio-save]');
    await toastSaying(page, 'Office Studio layout saved');

    const saved = await storedLayout(page);
    const decor = (kind: string) => Object.entries(saved).filter(([key, entry]) => key.startsWith('asset:') && entry.kind === kind);
    expect(decor('plant')).toHaveLength(1);
    expect(decor('plant')[0][1].position).toEqual([0, 0, 0]);
    const [sofaKey, sofa] = decor('sofa')[0];
    expect(Math.hypot(sofa.position[0] - 3, sofa.position[2] + 2)).toBeLessThan(0.3);
    const [modelKey] = decor('import').find(([, e]) => e.title === 'Lamp-model.glb')!;

    await page.reload();
    await openStudio(page);
    for (const key of [decor('plant')[0][0], sofaKey, modelKey]) {
      await page.waitForSelector(`[data-studio-objects] [data-studio-target="${key}"]`, { timeout: 20_000 });
    }
    expect(await page.textContent(`[data-studio-target="${modelKey}"] strong`)).toBe('Lamp-model.glb');
    // What was built again stands where it was saved: saving at once writes the same decor.
    await page.click('[data-studio-save]');
    await toastSaying(page, 'Office Studio layout saved');
    const again = await storedLayout(page);
    for (const key of [sofaKey, modelKey]) {
      again[key].position.forEach((v, i) => expect(v).toBeCloseTo(saved[key].position[i], 5));
    }
    expect(errors).toEqual([]);
  });

  it('without IndexedDB, saves the layout, says the imported model could not be kept, and shows no error', async () => {
    const other = await office.browser.newPage({ viewport: { width: WIDTH, height: HEIGHT } });
    await other.addInitScript(() => Object.defineProperty(window, 'indexedDB', { value: undefined }));
    const otherErrors = collectPageErrors(other);
    await gotoOffice(other, office.url);
    await openStudio(other);
    await other.setInputFiles('[data-studio-file]', { name: 'crate.glb', mimeType: 'model/gltf-binary', buffer: Buffer.from(makeGlb({ bytes: 1024 })) });
    await toastSaying(other, 'crate.glb imported with materials and textures');
    await other.click('[data-studio-library-kind="lamp"]');
    await other.click('[data-studio-save]');
    await toastSaying(other, 'Office Studio layout saved, but Crate.glb could not be kept for the next start: IndexedDB is not available');
    const saved = await storedLayout(other);
    expect(Object.values(saved).map((e) => e.kind).filter(Boolean)).toEqual(['lamp']);
    expect(await other.$$eval('.toast', (all) => all.some((t) => t.textContent?.trim() === 'Office Studio layout saved'))).toBe(false);
    expect(otherErrors).toEqual([]);
    await other.close();
  });

  it('takes its keys from the command center: with move rebound to Q, Q picks the move tool and W does nothing', async () => {
    await page.click('[data-hub-tab="settings"]');
    await page.click('[data-action="open-keyboard-commands"]');
    await page.waitForSelector('[data-command-center]');
    await page.click('[data-shortcut="move"]');
    await page.keyboard.press('q');
    await toastSaying(page, 'Q assigned');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-command-center]', { state: 'detached' });

    await openStudio(page);
    const tool = () => page.getAttribute('[data-studio-mode][aria-pressed="true"]', 'data-studio-mode');
    expect(await tool()).toBe('move');
    await page.keyboard.press('e');
    await expect.poll(tool).toBe('rotate');
    await page.keyboard.press('w');
    await waitFrames(page, 3);
    expect(await tool()).toBe('rotate');
    await page.keyboard.press('q');
    await expect.poll(tool).toBe('move');

    // Typed into a snap increment field, Q stays a letter and the tool stays.
    await page.keyboard.press('r');
    await expect.poll(tool).toBe('scale');
    await page.focus('[data-studio-increment="move"]');
    await page.keyboard.press('q');
    await waitFrames(page, 3);
    expect(await tool()).toBe('scale');
    expect(errors).toEqual([]);
  });
});
