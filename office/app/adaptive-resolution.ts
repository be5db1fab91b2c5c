import type { Observer } from '@babylonjs/core/Misc/observable';
import type { Scene } from '@babylonjs/core/scene';

export interface AdaptiveResolutionOptions {
  /** Frames per second under which the office draws at a coarser resolution. */
  floor: number;
  /** The coarsest hardware scaling level (2 draws a quarter of the pixels). */
  coarsest: number;
  /** How much coarser each step is. */
  step: number;
  /** How long the office draws at one resolution before its frame rate is judged. */
  checkMs: number;
}

/**
 * On a machine that cannot draw the office at the floor frame rate (software
 * rendering in a virtual machine or a remote desktop), the office draws at a
 * coarser resolution, step by step, until the floor is reached or the
 * coarsest level is; when frames come fast enough for a finer level, it steps
 * back towards full resolution. What the office shows stays the same; where
 * the machine keeps up, nothing changes at all.
 */
export const OFFICE_RESOLUTION: AdaptiveResolutionOptions = { floor: 30, coarsest: 2, step: 0.25, checkMs: 2000 };

/** Frames a judgement needs at the least, so a few odd frames decide nothing. */
export const MEASURED_FRAMES = 30;

/**
 * A gap between two frames longer than this is the office standing still
 * (it draws on demand), not a slow frame: it is left out of the measure, as is
 * a stall at start while shaders compile.
 */
export const RUN_GAP_MS = 250;

/**
 * A finer level is taken only when the frame rate it would have (the present
 * one scaled by the share of pixels) clears the floor by this much, so the
 * office does not swing between two levels.
 */
export const STEP_UP_MARGIN = 1.15;

/**
 * Judgements in a row that must find a finer level affordable before it is
 * taken: one fast window on a machine whose load comes and goes would
 * otherwise step up and straight back down, each step a resize.
 */
export const STEP_UP_JUDGEMENTS = 2;

export interface AdaptiveResolutionSetup {
  scene: Scene;
  /** The office's own settings when not given. */
  settings?: AdaptiveResolutionOptions;
  now?: () => number;
}

/**
 * Judges the frame rate from the frames the office draws one after another,
 * by its own clock: Babylon's scene optimizer only ever steps down, and the
 * engine's average would count a still spell between frames as one long frame.
 */
export class AdaptiveResolution {
  private observer: Observer<Scene> | null = null;
  private held = 0;
  private frames = 0;
  private busyMs = 0;
  private last: number | undefined;
  private upVotes = 0;
  private readonly scene: Scene;
  private readonly options: AdaptiveResolutionOptions;
  private readonly now: () => number;

  constructor({ scene, settings = OFFICE_RESOLUTION, now = () => performance.now() }: AdaptiveResolutionSetup) {
    this.scene = scene;
    this.options = settings;
    this.now = now;
  }

  /** Starts from full resolution and adapts again (on start, and when the window changes size). */
  restart(): void {
    this.adaptFrom(1);
  }

  /**
   * Draws at full resolution until the returned function is called (a capture
   * reads the canvas at the size it is shown), then adapts on from where it was.
   */
  holdFullResolution(): () => void {
    const level = this.level();
    this.held++;
    this.adaptFrom(1);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.held--;
      if (this.held === 0) this.adaptFrom(level);
    };
  }

  dispose(): void {
    this.stop();
  }

  private level(): number {
    return this.scene.getEngine().getHardwareScalingLevel();
  }

  private adaptFrom(level: number): void {
    this.stop();
    this.upVotes = 0;
    this.setLevel(level);
    if (this.held > 0) return;
    this.observer = this.scene.onAfterRenderObservable.add(() => this.countFrame());
  }

  private setLevel(level: number): void {
    if (this.level() !== level) this.scene.getEngine().setHardwareScalingLevel(level);
    this.frames = 0;
    this.busyMs = 0;
    // The first frame at a new size pays for the new buffers: it starts the next measure.
    this.last = undefined;
  }

  private countFrame(): void {
    const now = this.now();
    const gap = this.last === undefined ? Infinity : now - this.last;
    this.last = now;
    if (gap > RUN_GAP_MS) return;
    this.frames++;
    this.busyMs += gap;
    if (this.frames >= MEASURED_FRAMES && this.busyMs >= this.options.checkMs) this.judge((this.frames * 1000) / this.busyMs);
  }

  private judge(fps: number): void {
    const { floor, coarsest, step } = this.options;
    const level = this.level();
    if (fps < floor) {
      this.upVotes = 0;
      return this.setLevel(Math.min(coarsest, level + step));
    }
    const finer = Math.max(1, level - step);
    // Pixels go with the square of the level; the rate they allow goes inversely.
    const affordable = finer < level && fps * (finer / level) ** 2 >= floor * STEP_UP_MARGIN;
    this.upVotes = affordable ? this.upVotes + 1 : 0;
    if (this.upVotes < STEP_UP_JUDGEMENTS) return this.setLevel(level);
    this.upVotes = 0;
    this.setLevel(finer);
  }

  private stop(): void {
    if (this.observer) this.scene.onAfterRenderObservable.remove(this.observer);
    this.observer = null;
  }
}
