import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { ROUTES } from '@tellaro/protocol/paths';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  atFullResolution,
  canvasStats,
  collectPageErrors,
  openOfficeSession,
  projectFromStartCamera as projectOnStart,
  framedView,
  type FramedView,
  waitFrames,
  type OfficeSession,
} from './office-harness';
import { version } from '../../package.json';

const WIDTH = 1280;
const HEIGHT = 800;
const WORKSTATION_IDS = [
  'research-desk',
  'developer-desk',
  'content-desk',
  'design-desk',
  'meeting-table',
  'project-desk',
  'it-support-desk',
];

/** The part of the canvas the office is framed in, read once the page is up. */
let framed: FramedView | undefined;
const projectFromStartCamera = (point: Vector3) => projectOnStart(point, { width: WIDTH, height: HEIGHT }, framed);

async function labelPlacements(page: Page): Promise<Record<string, string>> {
  return page.$$eval('.workstation-label', (labels) =>
    Object.fromEntries(labels.map((l) => [l.textContent ?? '', (l as HTMLElement).style.transform])),
  );
}

/** The office's clear colour, #F7F3EC. */
const BACKGROUND = [247, 243, 236];

/** Where a figure's tag points on screen: the middle of its lower edge, just above the figure's head. */
async function figureTagAt(page: Page, name: string): Promise<{ x: number; y: number }> {
  const transform = await page.$$eval(
    '.figure-tag',
    (tags, wanted) => (tags.find((t) => t.querySelector('.figure-tag-name')?.textContent === wanted) as HTMLElement).style.transform,
    name,
  );
  return translateOf(transform);
}

function translateOf(transform: string): { x: number; y: number } {
  const match = /translate\(([-\d.]+)px,\s*([-\d.]+)px\)/.exec(transform);
  if (!match) throw new Error(`not a translation: ${transform}`);
  return { x: Number(match[1]), y: Number(match[2]) };
}

describe('office view in Chromium', () => {
  let office: OfficeSession;
  let url: string;
  let browser: Browser;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    office = await openOfficeSession({ width: WIDTH, height: HEIGHT });
    framed = await framedView(office.page);
    ({ url, browser, page, errors } = office);
  });

  afterAll(() => office?.close());

  it('starts with the page skeleton and no console errors', async () => {
    expect(await page.title()).toBe('Tellaro');
    expect(await page.textContent('#app-version')).toBe(`v${version}`);
    expect(await page.getAttribute('#open-office-overview', 'title')).toBe('Open Office Overview');
    // The panel keeps the counters: seven workers, nothing running or done yet.
    expect(await page.$$eval('.metric-value', (v) => v.map((e) => e.textContent))).toEqual(['7', '0', '0']);
    expect(await page.isHidden('#result-dialog')).toBe(true);
    expect(await page.getAttribute('#face-file-input', 'accept')).toBe('image/png,image/webp');
    expect(errors).toEqual([]);
  });

  it('draws the office on the canvas', async () => {
    await page.screenshot({ path: '/tmp/office-view-start.png' });
    const stats = await canvasStats(page);
    expect(stats.distinctColours).toBeGreaterThan(200);
  });

  it("shows the developer desk's monitor from the start camera: the back wall in front of it is cut away", async () => {
    // The middle of the monitor's face, turned towards the camera.
    const monitor = projectFromStartCamera(new Vector3(0, 1.48, -3.75));
    const { mean } = await canvasStats(page, { x: monitor.x - 8, y: monitor.y - 5, width: 16, height: 10 });
    const [r, g, b] = mean;
    // The screen's teal (diffuse #5DB9A8, emissive #245F5B), not the wall's cream (#EFE7DD).
    expect(g - r, `mean colour ${mean}`).toBeGreaterThan(40);
    expect(b - r, `mean colour ${mean}`).toBeGreaterThan(30);
  });

  it('lights the floor as every other surface is lit: its gradient and the key light\'s highlight', async () => {
    // Colours the lighting draws at these open floor points from the start camera: a gradient, and a
    // warm highlight that is brightest at its centre without burning to white.
    const expected: [string, Vector3, number[]][] = [
      ['highlight centre', new Vector3(-1.5, 0, -6.2), [238, 193, 154]],
      ['highlight rim', new Vector3(-1, 0, -6.4), [233, 188, 150]],
      ['near left', new Vector3(-6, 0, -5.2), [211, 169, 135]],
      ['far middle', new Vector3(-1, 0, 2.5), [222, 177, 140]],
      ['left middle', new Vector3(-7, 0, 0), [220, 176, 139]],
      ['near right, away from the key light', new Vector3(4, 0, -5.5), [190, 153, 122]],
    ];
    await atFullResolution(page);
    for (const [name, point, colour] of expected) {
      const at = projectFromStartCamera(point);
      const { mean } = await canvasStats(page, { x: at.x - 4, y: at.y - 4, width: 8, height: 8 });
      mean.forEach((channel, i) => expect(Math.abs(channel - colour[i]), `${name}: ${mean}`).toBeLessThanOrEqual(4));
    }
  });

  it('keeps a hidden label per workstation, placed over its desk', async () => {
    const placements = await labelPlacements(page);
    expect(Object.keys(placements)).toEqual(WORKSTATION_IDS);
    expect(await page.$$eval('.workstation-label', (l) => l.every((e) => (e as HTMLElement).hidden))).toBe(true);
    const developer = translateOf(placements['developer-desk']);
    const expected = projectFromStartCamera(new Vector3(0, 1.8, -3.7));
    expect(developer.x).toBeCloseTo(expected.x, 0);
    expect(developer.y).toBeCloseTo(expected.y, 0);
  });

  it('tags each figure with its name over its head, beneath the panel and the top bar', async () => {
    const tags = await page.$$eval('.figure-tag', (all) =>
      all.map((t) => [t.textContent, (t as HTMLElement).hidden, (t as HTMLElement).style.transform] as const),
    );
    expect(tags.map(([name, hidden]) => [name, hidden])).toEqual(
      ['Maya', 'Alex', 'Sam', 'Lena', 'Justin', 'Vera', 'Miles'].map((name) => [name, false]),
    );
    // Alex stands at (-3, 1, 1.2); his tag hangs 2.3 above that.
    const alex = translateOf(tags[1][2]);
    const head = projectFromStartCamera(new Vector3(-3, 3.3, 1.2));
    expect(alex.x).toBeCloseTo(head.x, 0);
    expect(alex.y).toBeCloseTo(head.y, 0);

    // A tag that the camera carries under the panel or the top bar stays beneath it: a copy of
    // Alex's tag placed there leaves the picture as it was, while the same copy laid on top shows.
    // A still part of the panel: the hub's live office picture may draw a frame between two screenshots.
    for (const region of ['#worker-panel [data-hub-title]', '.metric']) {
      const box = await page.$eval(region, (element) => element.getBoundingClientRect().toJSON() as DOMRect);
      const spot = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      // Inside the region's own opaque face: the top bar around it is translucent by design.
      const [width, height] = [Math.min(120, box.width - 4), Math.min(50, box.height - 4)];
      const clip = { x: Math.round(spot.x - width / 2), y: Math.round(spot.y - height / 2), width, height };
      const layTag = (where: 'overlay' | 'on top' | 'none') =>
        page.evaluate(
          ([at, x, y]) => {
            document.querySelector('#tag-copy')?.remove();
            if (at === 'none') return;
            const copy = document.querySelector<HTMLElement>('.figure-tag')!.cloneNode(true) as HTMLElement;
            copy.id = 'tag-copy';
            copy.style.transform = `translate(${x}px, ${y}px) translate(-50%, -100%)`;
            if (at === 'on top') Object.assign(copy.style, { position: 'fixed', zIndex: '100' });
            (at === 'overlay' ? document.querySelector('#world-overlay')! : document.body).append(copy);
          },
          [where, spot.x, spot.y] as const,
        );
      await layTag('none');
      const without = await page.screenshot({ clip });
      await layTag('overlay');
      const beneath = await page.screenshot({ clip });
      await layTag('on top');
      const above = await page.screenshot({ clip });
      await layTag('none');
      expect(beneath.equals(without), `a tag shows over ${region}`).toBe(true);
      expect(above.equals(without), `the copy of the tag is invisible even on top of ${region}`).toBe(false);
    }
  });

  it('selects a desk and then a worker when they are clicked in the scene', async () => {
    // The design desk's drawing surface, in the back row.
    const desk = projectFromStartCamera(new Vector3(-5.15, 1.02, 4.2));
    // Around the desk's left end, clear of Alex's own glow once he is selected.
    const deskEnd = projectFromStartCamera(new Vector3(-7.2, 1.0, 4.2));
    const deskBox = { x: deskEnd.x - 35, y: deskEnd.y - 40, width: 70, height: 80 };
    await atFullResolution(page);
    const baseline = (await canvasStats(page, deskBox)).cyanness;

    await page.mouse.click(desk.x, desk.y);
    await waitFrames(page, 3);
    await page.screenshot({ path: '/tmp/office-view-desk-selected.png' });
    // The glow's shaders may still be compiling a few frames on, on a loaded machine.
    const cyanness = async () => (await canvasStats(page, deskBox)).cyanness;
    await expect.poll(cyanness, { timeout: 10_000 }).toBeGreaterThan(baseline + 15);
    const deskPanel = await page.textContent('#worker-panel');
    expect(deskPanel).toContain('Workstation Overview');
    expect(deskPanel).toContain('Design Desk');

    const alex = projectFromStartCamera(new Vector3(-3, 2, 1.2));
    await page.mouse.click(alex.x, alex.y);
    await waitFrames(page, 3);
    await page.screenshot({ path: '/tmp/office-view-worker-selected.png' });
    // Back to the unlit look, give or take antialiasing at the box's edge.
    await expect.poll(async () => Math.abs((await cyanness()) - baseline), { timeout: 10_000 }).toBeLessThan(2);
    const workerPanel = await page.textContent('#worker-panel');
    expect(workerPanel).toContain('Alex');
    expect(workerPanel).toContain('Development Lane');
    expect(workerPanel).not.toContain('Workstation Overview');
  });

  it('moves the workstation labels when the camera orbits', async () => {
    const before = await labelPlacements(page);
    await page.mouse.move(300, 500);
    await page.mouse.down();
    await page.mouse.move(450, 480, { steps: 8 });
    await page.mouse.up();
    await waitFrames(page, 3);
    const after = await labelPlacements(page);
    for (const id of WORKSTATION_IDS) expect(after[id], id).not.toBe(before[id]);
    expect(errors).toEqual([]);
  });

  it('keeps the glow of the selected worker on him after the camera orbits: the same picture as a glow drawn afresh', async () => {
    // Alex is still selected. His glow map is kept while nothing moves; after an orbit it must follow him.
    // A change of drawing size makes a new map, so the orbit and the first picture happen at one size.
    await atFullResolution(page);
    const drawingWidth = () => page.$eval('canvas', (c) => (c as HTMLCanvasElement).width);
    const width = await drawingWidth();
    await page.mouse.move(400, 520);
    await page.mouse.down();
    await page.mouse.move(560, 500, { steps: 8 });
    await page.mouse.up();
    // The camera glides to a stop; then the picture holds still. The labels settle on whole
    // pixels while the camera may still drift by less, so the picture itself is watched.
    const clip = { x: 0, y: 80, width: WIDTH - 380, height: HEIGHT - 80 };
    let kept = await page.screenshot({ clip });
    const still = async () => {
      await waitFrames(page, 5);
      const now = await page.screenshot({ clip });
      const same = now.equals(kept);
      kept = now;
      return same;
    };
    await expect.poll(still, { timeout: 20_000 }).toBe(true);
    expect(await drawingWidth(), 'the drawing size changed during the orbit').toBe(width);
    // The other figures are still drawn beneath their tags: a glow never takes the scene's own look.
    for (const name of ['Lena', 'Sam']) {
      const tag = await figureTagAt(page, name);
      const { mean } = await canvasStats(page, { x: tag.x - 10, y: tag.y + 25, width: 20, height: 30 });
      expect(Math.max(...mean.map((value, i) => Math.abs(value - BACKGROUND[i]))), `${name}'s figure`).toBeGreaterThan(40);
    }
    // A size change makes the layer a new map texture, drawn from scratch.
    await page.setViewportSize({ width: WIDTH + 16, height: HEIGHT });
    await waitFrames(page, 3);
    await page.setViewportSize({ width: WIDTH, height: HEIGHT });
    await waitFrames(page, 3);
    await atFullResolution(page);
    const fresh = await page.screenshot({ clip });
    expect(kept.equals(fresh)).toBe(true);

    // Selecting a figure and letting go leaves the scene exactly as it was: the glow map never
    // changes how the scene draws its own meshes (those in front of the figure included).
    const letGo = () => page.click('button[aria-label="Open Office Overview"]');
    const settled = async () => {
      await waitFrames(page, 5);
      await atFullResolution(page);
      return page.screenshot({ clip });
    };
    await letGo();
    const unselected = await settled();
    const alex = await figureTagAt(page, 'Alex');
    await page.mouse.click(alex.x, alex.y + 45);
    await page.waitForSelector('#worker-panel [data-hub-title]', { state: 'detached' });
    await waitFrames(page, 10);
    await letGo();
    expect((await settled()).equals(unselected)).toBe(true);
    expect(errors).toEqual([]);
  });

  it('turns the worker panel into a bottom sheet in a narrow window', async () => {
    const narrow = await browser.newPage({ viewport: { width: 480, height: 800 } });
    const narrowErrors = collectPageErrors(narrow);
    await narrow.goto(url);
    await narrow.waitForSelector('#worker-panel');
    const sheet = await narrow.$eval('#worker-panel', (panel) => {
      const box = panel.getBoundingClientRect();
      const style = getComputedStyle(panel);
      return { left: box.left, width: box.width, height: box.height, bottom: box.bottom, radius: style.borderTopLeftRadius };
    });
    // min(72 % of 800, 620) = 576 px high, across the full width, on the bottom edge.
    expect(sheet).toEqual({ left: 0, width: 480, height: 576, bottom: 800, radius: '20px' });
    await narrow.screenshot({ path: '/tmp/office-view-narrow.png' });
    await narrow.close();
    expect(narrowErrors).toEqual([]);
  });

  const SECRET = '5e'.repeat(32);
  const PAGE_TIMEOUT_MS = 90_000;

  it.each([
    ['the shell bridge on the page', true, (base: string) => base, 'v9.8.7', `Bearer ${SECRET}`],
    ["the shell's asset host name", false, (base: string) => base.replace('127.0.0.1', 'tellaro.localhost'), `v${version}`, null],
  ])('in hosted mode (%s) sends companion requests to the companion', async (_, withBridge, pageUrl, badge, authorization) => {
    const hosted = await browser.newPage({ viewport: { width: WIDTH, height: HEIGHT } });
    const hostedErrors = collectPageErrors(hosted);
    if (withBridge) {
      // What the shell's user script installs before the page runs.
      await hosted.addInitScript((secret) => {
        const answers: Record<string, string> = { app_version: '9.8.7', local_api_token: secret };
        const bridge = { invoke: async (command: string) => answers[command] ?? Promise.reject(new Error(command)) };
        Object.assign(window, { tellaroBridge: bridge, tellaroHosted: true });
      }, SECRET);
    }
    const companionRequests: Array<{ path: string; token: string | null; authorization: string | null }> = [];
    await hosted.route('http://127.0.0.1:8787/**', (route) => {
      const { pathname, search, searchParams } = new URL(route.request().url());
      companionRequests.push({
        path: pathname + search.replace(/([?&])token=[^&]*&?/, '$1').replace(/[?&]$/, ''),
        token: searchParams.get('token'),
        authorization: route.request().headers().authorization ?? null,
      });
      const stream = pathname === ROUTES.officeEvents;
      return route.fulfill({
        status: 200,
        contentType: stream ? 'text/event-stream' : 'application/json',
        body: stream ? ': open\n\n' : '{"requests":[]}',
      });
    });
    const ownOrigin: string[] = [];
    hosted.on('request', (request) => {
      if (new URL(request.url()).port !== '8787' && request.url().includes('/local-api')) ownOrigin.push(request.url());
    });

    // The first request to the companion is what counts here, not the last model loaded: on a busy machine the page's load event can take long.
    await hosted.goto(pageUrl(url), { waitUntil: 'domcontentloaded', timeout: PAGE_TIMEOUT_MS });
    await hosted.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.name.includes('/captures/pending')), undefined, {
      timeout: PAGE_TIMEOUT_MS,
    });
    await waitFrames(hosted, 2);
    expect(await hosted.textContent('#app-version')).toBe(badge);
    const paths = () => companionRequests.map((r) => r.path);
    expect(paths()).toContain('/local-api/captures/pending');
    expect(paths()).toContain('/local-api/office-events');
    // Any code's bare companion path goes through the page's request function to the companion.
    const status = await hosted.evaluate(async () => (await fetch('/local-api/tasks?worker=alex')).status);
    expect(status).toBe(200);
    expect(paths()).toContain('/local-api/tasks?worker=alex');
    expect(ownOrigin).toEqual([]);
    // The secret the bridge answered goes with every request: as the header, and in the event stream's query.
    for (const request of companionRequests) {
      if (request.path === ROUTES.officeEvents) expect(request.token, request.path).toBe(authorization ? SECRET : null);
      else expect(request.authorization, request.path).toBe(authorization);
    }
    await hosted.close();
    expect(hostedErrors).toEqual([]);
  });

  it('in browser mode takes the secret from the printed address, keeps it out of the address, and sends it', async () => {
    const browserMode = await browser.newPage({ viewport: { width: WIDTH, height: HEIGHT } });
    const pageErrors = collectPageErrors(browserMode);
    const sent: Array<{ path: string; token: string | null; authorization: string | null }> = [];
    browserMode.on('request', (request) => {
      const { pathname, searchParams } = new URL(request.url());
      if (pathname.startsWith('/local-api')) {
        sent.push({ path: pathname, token: searchParams.get('token'), authorization: request.headers().authorization ?? null });
      }
    });
    await browserMode.goto(`${url}?token=${SECRET}`, { waitUntil: 'domcontentloaded', timeout: PAGE_TIMEOUT_MS });
    const firstPoll = () =>
      browserMode.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.name.includes('/captures/pending')), undefined, {
        timeout: PAGE_TIMEOUT_MS,
      });
    await firstPoll();
    expect(browserMode.url()).toBe(url);
    const check = async () => {
      await expect.poll(() => sent.map((r) => r.path)).toEqual(expect.arrayContaining([ROUTES.capturesPending, ROUTES.officeEvents]));
      for (const request of sent) {
        if (request.path === ROUTES.officeEvents) expect(request.token).toBe(SECRET);
        else expect(request.authorization, request.path).toBe(`Bearer ${SECRET}`);
      }
    };
    await check();
    // A reload has the secret still, from the tab's session storage.
    sent.length = 0;
    await browserMode.reload({ waitUntil: 'domcontentloaded', timeout: PAGE_TIMEOUT_MS });
    await firstPoll();
    await check();
    // Nothing in the page shows it.
    expect(await browserMode.evaluate((secret) => document.documentElement.outerHTML.includes(secret), SECRET)).toBe(false);
    await browserMode.close();
    expect(pageErrors).toEqual([]);
  });
});
