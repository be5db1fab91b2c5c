// @vitest-environment happy-dom
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import type { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_FACE_APPEARANCE } from '../core/types';
import { MovementController, DEFAULT_WALK_SPEED } from './movement-controller';
import { pictureChanged } from './picture-changes';
import { createOfficeScene } from './scene-factory';
import { WorkerFigure } from './worker-figure';
import { OnDemandRenderLoop, UNREADY_DRAW_MS, drawOnInput } from './on-demand-render-loop';

const FRAME_MS = 1000 / 60;

let engine: NullEngine;
let scene: Scene;
let loop: OnDemandRenderLoop;
let queued: (() => void)[];
let still = false;

/** Display frames, delivered by hand: each runs what the engine queued for it. */
function tick(frames = 1): void {
  for (let i = 0; i < frames; i++) {
    vi.advanceTimersByTime(FRAME_MS);
    const due = queued.splice(0);
    for (const callback of due) callback();
  }
}

beforeEach(() => {
  // The clock the engine and the loop read; Babylon's own readiness checks keep real timers.
  vi.useFakeTimers({ toFake: ['performance'] });
  queued = [];
  engine = new NullEngine();
  engine.customAnimationFrameRequester = {
    requestAnimationFrame: (callback: () => void) => queued.push(callback),
    cancelAnimationFrame: () => queued.splice(0),
  };
  ({ scene } = createOfficeScene(engine));
  CreateBox('desk', {}, scene);
  loop = new OnDemandRenderLoop({ engine, scene, drawContinuously: () => still });
  loop.start();
});
afterEach(() => {
  loop.dispose();
  engine.dispose();
  still = false;
  vi.useRealTimers();
});

/** Lets the scene finish compiling what it draws, and the loop see it. */
async function settle(): Promise<void> {
  await scene.whenReadyAsync();
  tick(3);
}

/** Frames drawn over `frames` display frames. */
function drawnOver(frames: number): number {
  const before = loop.framesDrawn();
  tick(frames);
  return loop.framesDrawn() - before;
}

describe('on-demand render loop', () => {
  it('stops drawing, and asks for no display frames, while nothing changes', async () => {
    await settle();
    expect(loop.framesDrawn()).toBeGreaterThan(0);
    expect(drawnOver(120)).toBe(0);
    expect(loop.isDrawing()).toBe(false);
    expect(queued).toHaveLength(0);
  });

  it.each<[string, () => void]>([
    ['the view says the picture changed', () => pictureChanged(scene)],
    ['a mesh is added', () => CreateBox('new-box', {}, scene)],
    ['a mesh is hidden', () => scene.meshes[0].setEnabled(false)],
    ['a material is made', () => new StandardMaterial('new-material', scene)],
    ['the canvas changes size', () => engine.onResizeObservable.notifyObservers(engine)],
    ['a figure is placed', () => new WorkerFigure({ scene, displayName: 'Sam', subtitle: '', color: '#336699', onPick: () => {} })],
  ])('draws again when %s, then stops', async (_, change) => {
    await settle();
    change();
    // Babylon reports new meshes and materials a moment later.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(drawnOver(1)).toBe(1);
    await settle();
    expect(drawnOver(60)).toBe(0);
  });

  it.each<[string, (figure: WorkerFigure) => void]>([
    ['its face is moved', (figure) => figure.setFaceOverlayTransform({ ...DEFAULT_FACE_APPEARANCE, faceOffsetY: 0.2 })],
    ['its status changes', (figure) => figure.updateStatus('working')],
    ['it is put elsewhere', (figure) => figure.setPosition({ x: 1, y: 0, z: 1 })],
  ])('draws again when a figure changes in a way Babylon does not report: %s', async (_, change) => {
    const figure = new WorkerFigure({ scene, displayName: 'Ana', subtitle: '', color: '#336699', onPick: () => {} });
    await settle();
    expect(drawnOver(10)).toBe(0);
    change(figure);
    expect(drawnOver(1)).toBe(1);
  });

  it('draws every frame of a walk, and stops when the figure arrives', async () => {
    const figure = new WorkerFigure({ scene, displayName: 'Ana', subtitle: '', color: '#336699', onPick: () => {} });
    const movement = new MovementController(scene, figure);
    await settle();
    let arrived = false;
    void movement.moveTo({ x: 2.7, y: 0, z: 0 }).then(() => (arrived = true));
    // A one-second walk at the default speed: about sixty frames, each one drawn.
    expect(drawnOver(50)).toBe(50);
    tick(20);
    expect(figure.root.position.x).toBe(2.7);
    expect(drawnOver(30)).toBe(0);
    await Promise.resolve();
    expect(arrived).toBe(true);
  });

  it('steps a walk that starts after a still spell by one frame, not by the whole spell', async () => {
    const figure = new WorkerFigure({ scene, displayName: 'Ana', subtitle: '', color: '#336699', onPick: () => {} });
    const movement = new MovementController(scene, figure);
    await settle();
    expect(loop.isDrawing()).toBe(false);
    vi.advanceTimersByTime(5000);
    void movement.moveTo({ x: 10, y: 0, z: 0 });
    tick(2);
    // Two frames' strides at most; the still five seconds would have carried it 13.5 units.
    expect(figure.root.position.x).toBeGreaterThan(0);
    expect(figure.root.position.x).toBeLessThan((3 * DEFAULT_WALK_SPEED * FRAME_MS) / 1000);
  });

  it('draws every frame while held or told to, and a frame for whoever waits for one', async () => {
    await settle();
    const release = loop.hold();
    expect(drawnOver(30)).toBe(30);
    release();
    release();
    tick(2);
    expect(drawnOver(30)).toBe(0);

    still = true;
    loop.request();
    expect(drawnOver(30)).toBe(30);
    still = false;
    tick(2);
    expect(drawnOver(30)).toBe(0);

    let drawn = false;
    void loop.nextFrame().then(() => (drawn = true));
    tick(1);
    await Promise.resolve();
    expect(drawn).toBe(true);
  });

  it('skips frames while its canvas cannot be drawn (out of view), and draws at the first change after', async () => {
    await settle();
    loop.dispose(); // one loop per engine, as every preview has its own
    let shown = false;
    const preview = new OnDemandRenderLoop({ engine, scene, canDraw: () => shown });
    preview.start();
    tick(5);
    expect(preview.framesDrawn()).toBe(0);
    expect(preview.isDrawing()).toBe(false);
    shown = true;
    engine.onResizeObservable.notifyObservers(engine);
    tick(1);
    expect(preview.framesDrawn()).toBe(1);
    preview.dispose();
  });

  it('keeps drawing a scene that is not ready yet, for a while only', async () => {
    await settle();
    const ready = vi.spyOn(scene, 'isReady').mockReturnValue(false);
    pictureChanged(scene);
    expect(drawnOver(60)).toBe(60);
    tick(Math.ceil(UNREADY_DRAW_MS / FRAME_MS));
    expect(drawnOver(60)).toBe(0);
    ready.mockRestore();
  });

  it('draws on pointer presses, drags, wheel and keys, not for a pointer merely passing', async () => {
    await settle();
    const canvas = document.createElement('canvas');
    const stop = drawOnInput(loop, canvas);
    const cases: [Event, boolean][] = [
      [new PointerEvent('pointerdown', { buttons: 1 }), true],
      [new PointerEvent('pointermove', { buttons: 1 }), true],
      [new PointerEvent('pointermove', { buttons: 0 }), false],
      [new WheelEvent('wheel'), true],
      [new KeyboardEvent('keydown', { key: 'ArrowLeft' }), true],
    ];
    for (const [event, draws] of cases) {
      canvas.dispatchEvent(event);
      expect([event.type, drawnOver(1)]).toEqual([event.type, draws ? 1 : 0]);
      tick(5);
    }
    stop();
    canvas.dispatchEvent(new PointerEvent('pointerdown', { buttons: 1 }));
    expect(drawnOver(1)).toBe(0);
  });
});
