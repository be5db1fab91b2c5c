import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import type { PerformanceMonitor } from '@babylonjs/core/Misc/performanceMonitor';
import type { Scene } from '@babylonjs/core/scene';
import { onPictureChanged } from './picture-changes';
import { watchScenePicture } from './picture-watch';

/**
 * How long the loop keeps drawing a scene that is not ready yet (shaders
 * compiling, textures loading) after the last change: long enough for a slow
 * software compile, short enough that a texture that never loads does not keep
 * the machine busy for good.
 */
export const UNREADY_DRAW_MS = 10_000;

export interface OnDemandRenderLoopOptions {
  engine: AbstractEngine;
  scene: Scene;
  /** Asked after every frame: true draws the next one too (an open studio). */
  drawContinuously?: () => boolean;
  /** Whether a frame can be drawn now; a canvas out of view (no size) skips it and waits for the next change. */
  canDraw?: () => boolean;
  now?: () => number;
}

/**
 * The office's render loop: it draws a frame only when the picture changes,
 * and stops the engine's loop altogether while nothing does, so a still
 * office costs no CPU. A frame is asked for by `request` (and by
 * `pictureChanged` of the scene, and by whatever Babylon reports as changed:
 * see `watchScenePicture`); a change made during a frame (a walk's step, a
 * camera easing out) asks for the next one. It keeps drawing while held, while
 * the scene runs animations and while it is not ready to draw yet.
 *
 * The engine's frame-rate monitor is paused with the loop, so a frame after a
 * still spell is not taken for one slow frame: walks step by a normal frame's
 * time, and the measured frame rate is that of frames drawn one after another.
 */
export class OnDemandRenderLoop {
  private requested = false;
  private running = false;
  private holds = 0;
  private drawn = 0;
  private lastRequest = 0;
  private readonly afterFrame = new Set<() => void>();
  private stops: (() => void)[] = [];
  private readonly engine: AbstractEngine;
  private readonly scene: Scene;
  private readonly drawContinuously: () => boolean;
  private readonly canDraw: () => boolean;
  private readonly now: () => number;

  constructor(options: OnDemandRenderLoopOptions) {
    this.engine = options.engine;
    this.scene = options.scene;
    this.drawContinuously = options.drawContinuously ?? (() => false);
    this.canDraw = options.canDraw ?? (() => true);
    this.now = options.now ?? (() => performance.now());
  }

  /** Starts listening for changes and draws the first frame. */
  start(): void {
    if (this.stops.length > 0) return;
    const request = () => this.request();
    this.stops.push(onPictureChanged(this.scene, request), watchScenePicture(this.scene, request));
    this.request();
  }

  /** The picture changed: draw a frame at the next display frame. */
  request(): void {
    this.requested = true;
    this.lastRequest = this.now();
    if (this.running) return;
    this.running = true;
    this.monitor()?.enable();
    this.engine.runRenderLoop(this.frame);
  }

  /** Draws every display frame until the returned function is called (a capture, a recording, a benchmark). */
  hold(): () => void {
    this.holds++;
    this.request();
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.holds--;
    };
  }

  /** Resolves after the next frame drawn, asking for one. */
  nextFrame(): Promise<void> {
    return new Promise((resolve) => {
      this.afterFrame.add(resolve);
      this.request();
    });
  }

  /** Whether the engine's loop runs now (false while the office is still). */
  isDrawing(): boolean {
    return this.running;
  }

  /** Frames drawn since the start. */
  framesDrawn(): number {
    return this.drawn;
  }

  dispose(): void {
    this.stops.splice(0).forEach((stop) => stop());
    this.pause();
  }

  private readonly frame = () => {
    this.requested = false;
    if (!this.canDraw()) return this.pause();
    this.scene.render();
    this.drawn++;
    const waiting = [...this.afterFrame];
    this.afterFrame.clear();
    for (const resolve of waiting) resolve();
    if (!this.wantsAnotherFrame()) this.pause();
  };

  private wantsAnotherFrame(): boolean {
    if (this.requested || this.holds > 0 || this.afterFrame.size > 0) return true;
    if (this.scene.animatables.length > 0 || this.drawContinuously()) return true;
    return this.now() - this.lastRequest < UNREADY_DRAW_MS && !this.scene.isReady();
  }

  private pause(): void {
    if (!this.running) return;
    this.running = false;
    this.engine.stopRenderLoop(this.frame);
    this.monitor()?.disable();
  }

  private monitor(): PerformanceMonitor | undefined {
    return (this.engine as { performanceMonitor?: PerformanceMonitor }).performanceMonitor;
  }
}

/**
 * Asks for a frame on the input that moves the camera or edits the scene:
 * pointer presses and drags, the wheel, keys. A pointer merely passing over
 * the office changes nothing it shows (the open studio, whose gizmos answer
 * it, draws every frame anyway).
 */
export function drawOnInput(loop: Pick<OnDemandRenderLoop, 'request'>, target: HTMLElement): () => void {
  const request = () => loop.request();
  const move = (event: PointerEvent) => {
    if (event.buttons !== 0) loop.request();
  };
  const always = ['pointerdown', 'pointerup', 'pointercancel', 'pointerleave', 'wheel', 'keydown', 'keyup'] as const;
  for (const type of always) target.addEventListener(type, request, { passive: true });
  target.addEventListener('pointermove', move, { passive: true });
  return () => {
    for (const type of always) target.removeEventListener(type, request);
    target.removeEventListener('pointermove', move);
  };
}
