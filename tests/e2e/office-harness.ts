import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { Viewport } from '@babylonjs/core/Maths/math.viewport';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';
import type { PendingCapturesReply } from '@tellaro/protocol/captures';
import { ROUTES, isLocalApiPath } from '@tellaro/protocol/paths';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../support/chromium.mjs';

export const REPO_ROOT = resolve(new URL('.', import.meta.url).pathname, '../..');
export const OFFICE_DIST = join(REPO_ROOT, 'office/dist');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webp': 'image/webp',
  '.glb': 'model/gltf-binary',
  '.wasm': 'application/wasm',
};

/**
 * Serves a built page folder the way the companion does outside the shell: the
 * files at "/", and a quiet local API (an open event stream, no pending
 * captures) so the office runs without a companion.
 */
export async function serveOffice(root = OFFICE_DIST): Promise<{ url: string; server: Server }> {
  if (!existsSync(join(root, 'index.html'))) {
    throw new Error(`${root}/index.html is missing: build the office first (npm run build -w office)`);
  }
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    if (isLocalApiPath(path)) return answerLocalApi(path, res);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}/`, server };
}

function answerLocalApi(path: string, res: ServerResponse): void {
  if (path === ROUTES.officeEvents) {
    res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
    res.write(': connected\n\n');
    return; // stays open, like the companion's stream
  }
  if (path === ROUTES.capturesPending) {
    const none: PendingCapturesReply = { requests: [] };
    res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(none));
    return;
  }
  res.writeHead(200, { 'content-type': 'application/json' }).end('{}');
}

export { launchChromium };

/** Goes to the office and waits until it draws: workstation labels are placed before every frame. */
export async function gotoOffice(page: Page, url: string, frames = 3): Promise<void> {
  await page.goto(url);
  await page.waitForFunction(
    () => [...document.querySelectorAll<HTMLElement>('.workstation-label')].some((l) => l.style.transform),
    undefined,
    { timeout: 60_000 },
  );
  await waitFrames(page, frames);
}

export interface OfficeSession {
  url: string;
  browser: Browser;
  page: Page;
  /** Console errors, uncaught errors and failed responses of `page` since it opened. */
  errors: string[];
  close(): Promise<void>;
}

/**
 * The built office served on a free port and drawing in a fresh Chromium page; `prepare` runs before
 * the page opens the office (init scripts, routes).
 */
export async function openOfficeSession(
  options: { width?: number; height?: number; prepare?: (page: Page) => Promise<unknown> } = {},
): Promise<OfficeSession> {
  const { server, url } = await serveOffice();
  const browser = await launchChromium();
  const page = await browser.newPage({ viewport: { width: options.width ?? 1280, height: options.height ?? 800 } });
  await options.prepare?.(page);
  const errors = collectPageErrors(page);
  await gotoOffice(page, url);
  return {
    url,
    browser,
    page,
    errors,
    close: async () => {
      await browser.close();
      server.close();
    },
  };
}

/** Collects console errors and uncaught page errors from the moment of the call. */
export function collectPageErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('response', (response) => {
    if (response.status() >= 400) errors.push(`${response.status()} ${response.url()}`);
  });
  return errors;
}

export interface PixelStats {
  distinctColours: number;
  /** Mean of (green + blue) / 2 - red over the box: rises where the cyan selection glow (#00F5FF) shows. */
  cyanness: number;
  /** Mean red, green and blue over the box. */
  mean: [number, number, number];
}

/**
 * Reads the office canvas back (its drawing buffer is preserved) and summarises a box of it. The
 * office clears to an opaque colour, so a transparent pixel means the buffer was just resized (the
 * adaptive resolution changed the drawing size) and holds no picture yet: read again a frame later.
 */
export async function canvasStats(
  page: Page,
  box?: { x: number; y: number; width: number; height: number },
): Promise<PixelStats> {
  for (let attempt = 0; ; attempt++) {
    const stats = await readCanvasBox(page, box);
    if (!stats.unpainted || attempt >= 20) return stats.summary;
    await waitFrames(page, 1);
  }
}

function readCanvasBox(
  page: Page,
  box?: { x: number; y: number; width: number; height: number },
): Promise<{ unpainted: boolean; summary: PixelStats }> {
  return page.evaluate(async (area) => {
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
    const x = Math.max(0, Math.floor((area?.x ?? 0) * scale));
    const y = Math.max(0, Math.floor((area?.y ?? 0) * scale));
    const w = Math.min(copy.width - x, Math.floor((area?.width ?? canvas.clientWidth) * scale));
    const h = Math.min(copy.height - y, Math.floor((area?.height ?? canvas.clientHeight) * scale));
    const data = context.getImageData(x, y, w, h).data;
    const colours = new Set<number>();
    let cyan = 0;
    let unpainted = false;
    const sum = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (data[i + 3] === 0) unpainted = true;
      colours.add((r << 16) | (g << 8) | b);
      cyan += (g + b) / 2 - r;
      sum[0] += r;
      sum[1] += g;
      sum[2] += b;
    }
    const pixels = data.length / 4;
    const mean = sum.map((s) => Math.round(s / pixels)) as [number, number, number];
    return { unpainted, summary: { distinctColours: colours.size, cyanness: cyan / pixels, mean } };
  }, box);
}

/**
 * Has the office draw at full resolution again, as it does whenever the window changes size, for the
 * few seconds before it judges the frame rate anew: pixel checks then read what a fast machine shows.
 */
export async function atFullResolution(page: Page): Promise<void> {
  await page.evaluate(() => window.dispatchEvent(new Event('resize')));
  await page.waitForFunction(() => {
    const canvas = document.querySelector('canvas') as HTMLCanvasElement;
    return canvas.width === canvas.clientWidth;
  });
  await waitFrames(page, 2);
}

/** Waits until the office has drawn at least `frames` more frames (observed through requestAnimationFrame). */
export async function waitFrames(page: Page, frames = 3): Promise<void> {
  await page.evaluate(
    (count) =>
      new Promise<void>((done) => {
        let left = count;
        const tick = () => (--left <= 0 ? done() : requestAnimationFrame(tick));
        requestAnimationFrame(tick);
      }),
    frames,
  );
}

/** The part of the canvas the office is framed in (fractions from its bottom-left corner), as the page names it. */
export interface FramedView {
  x: number;
  y: number;
  width: number;
  height: number;
}

export async function framedView(page: Page): Promise<FramedView> {
  await page.waitForFunction(() => document.querySelector<HTMLElement>('#office-canvas')?.dataset.officeView);
  const text = await page.$eval('#office-canvas', (canvas) => (canvas as HTMLElement).dataset.officeView!);
  const [x, y, width, height] = text.split(',').map(Number);
  return { x, y, width, height };
}

/**
 * Where a world point appears on screen from the office camera's starting
 * place, in a page of this size, with the office framed in `view` (the part
 * the panel leaves free) as the office frames it.
 */
export function projectFromStartCamera(
  point: Vector3,
  size = { width: 1280, height: 800 },
  view: FramedView = { x: 0, y: 0, width: 1, height: 1 },
): { x: number; y: number } {
  const target = new Vector3(0, 0.5, 0);
  const [alpha, beta, radius] = [-Math.PI / 2, 1.05, 21];
  const eye = target.add(
    new Vector3(Math.cos(alpha) * Math.sin(beta), Math.cos(beta), Math.sin(alpha) * Math.sin(beta)).scale(radius),
  );
  const lookAt = Matrix.LookAtLH(eye, target, Vector3.Up());
  const canvasAspect = size.width / size.height;
  const viewAspect = (view.width / view.height) * canvasAspect;
  // Narrower than the canvas: the view keeps what the whole canvas showed across.
  const fov = viewAspect < canvasAspect ? 2 * Math.atan(Math.tan(0.4) * (canvasAspect / viewAspect)) : 0.8;
  const projection = Matrix.PerspectiveFovLH(fov, viewAspect, 0.1, 10000);
  const pixels = new Viewport(view.x * size.width, (1 - view.y - view.height) * size.height, view.width * size.width, view.height * size.height);
  const screen = Vector3.Project(point, Matrix.Identity(), lookAt.multiply(projection), pixels);
  return { x: screen.x, y: screen.y };
}
