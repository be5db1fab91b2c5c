import type { Observer } from '@babylonjs/core/Misc/observable';
import type { Scene } from '@babylonjs/core/scene';
import { HardwareScalingOptimization, SceneOptimizer, SceneOptimizerOptions } from '@babylonjs/core/Misc/sceneOptimizer';

export interface AdaptiveResolutionOptions {
  /** Frames per second under which the office draws at a coarser resolution. */
  floor: number;
  /** The coarsest hardware scaling level (2 draws a quarter of the pixels). */
  coarsest: number;
  /** How much coarser each step is. */
  step: number;
  /** How long each resolution runs before the frame rate is checked. */
  checkMs: number;
}

/**
 * On a machine that cannot draw the office at the floor frame rate (software
 * rendering in a virtual machine or a remote desktop), Babylon's scene
 * optimizer draws it at a coarser resolution, step by step, until the floor
 * is reached or the coarsest level is. What the office shows stays the same;
 * where the machine keeps up, nothing changes at all.
 */
export const OFFICE_RESOLUTION: AdaptiveResolutionOptions = { floor: 30, coarsest: 2, step: 0.25, checkMs: 2000 };

/**
 * Frames drawn before the frame rate is first judged: the engine averages its
 * rate over this many, and reports 60 before its first frame, so an office
 * whose first frame comes late would otherwise be judged fast and never adapt.
 */
export const MEASURED_FRAMES = 30;

export interface AdaptiveResolutionSetup {
  scene: Scene;
  /** The office's own settings when not given. */
  settings?: AdaptiveResolutionOptions;
}

export class AdaptiveResolution {
  private optimizer: SceneOptimizer | null = null;
  private counting: Observer<Scene> | null = null;
  private held = 0;
  private readonly scene: Scene;
  private readonly options: AdaptiveResolutionOptions;

  constructor({ scene, settings = OFFICE_RESOLUTION }: AdaptiveResolutionSetup) {
    this.scene = scene;
    this.options = settings;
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
    const level = this.scene.getEngine().getHardwareScalingLevel();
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

  private adaptFrom(level: number): void {
    this.stop();
    this.scene.getEngine().setHardwareScalingLevel(level);
    if (this.held > 0) return;
    let frames = 0;
    this.counting = this.scene.onAfterRenderObservable.add(() => {
      if (++frames < MEASURED_FRAMES) return;
      this.stopCounting();
      this.startOptimizer();
    });
  }

  private startOptimizer(): void {
    const { floor, coarsest, step, checkMs } = this.options;
    const settings = new SceneOptimizerOptions(floor, checkMs);
    settings.addOptimization(new HardwareScalingOptimization(0, coarsest, step));
    this.optimizer = new SceneOptimizer(this.scene, settings, false, false);
    this.optimizer.start();
  }

  private stopCounting(): void {
    this.scene.onAfterRenderObservable.remove(this.counting);
    this.counting = null;
  }

  private stop(): void {
    this.stopCounting();
    this.optimizer?.dispose();
    this.optimizer = null;
  }
}
