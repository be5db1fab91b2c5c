import type { Observer } from '@babylonjs/core/Misc/observable';
import type { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
import type { Vec3 } from '../core/types';
import { pictureChanged } from './picture-changes';

/** Walking speed of a worker, in scene units per second. */
export const DEFAULT_WALK_SPEED = 2.7;
/** Closer than this, a figure snaps onto its target instead of creeping up on it. */
export const ARRIVAL_DISTANCE = 0.03;
/** Share of the remaining turn a walking figure makes each frame. */
export const TURN_FACTOR = 0.18;

/**
 * Walks a figure across the floor to a target at constant speed, turning it
 * towards where it goes. Heights never change: targets are reached in x and
 * z only. The step runs before every rendered frame, scaled by the frame's
 * measured duration, so walks take the same time at any frame rate.
 */
export class MovementController {
  private target: Vec3 | undefined;
  private arrive: (() => void) | undefined;
  private readonly observer: Observer<Scene>;

  constructor(
    private readonly scene: Scene,
    private readonly figure: { root: TransformNode },
    private readonly speed: number = DEFAULT_WALK_SPEED,
  ) {
    this.observer = scene.onBeforeRenderObservable.add(() => this.step(scene.getEngine().getDeltaTime()));
  }

  /**
   * Starts a walk to `point`. A walk still under way is reported complete at
   * once and the figure heads for the new target from where it stands.
   */
  moveTo(point: Vec3): Promise<void> {
    this.finishWalk();
    this.target = { x: point.x, y: point.y, z: point.z };
    pictureChanged(this.scene);
    return new Promise<void>((resolve) => {
      this.arrive = resolve;
    });
  }

  getTarget(): Vec3 | undefined {
    return this.target ? { ...this.target } : undefined;
  }

  /** Advances the walk by one frame of `frameMs` milliseconds. */
  step(frameMs: number): void {
    const target = this.target;
    if (!target) return;
    const root = this.figure.root;
    const dx = target.x - root.position.x;
    const dz = target.z - root.position.z;
    const distance = Math.hypot(dx, dz);
    const stride = (this.speed * frameMs) / 1000;

    if (distance <= stride || distance < ARRIVAL_DISTANCE) {
      root.position.x = target.x;
      root.position.z = target.z;
      this.target = undefined;
      pictureChanged(this.scene);
      this.finishWalk();
      return;
    }
    root.position.x += (dx / distance) * stride;
    root.position.z += (dz / distance) * stride;
    // Still on the way: the office draws on demand, so the walk asks for its next frame.
    pictureChanged(this.scene);
    // Plain interpolation, not the shorter way round: a figure may turn the long way.
    const heading = Math.atan2(dx, dz);
    root.rotation.y += (heading - root.rotation.y) * TURN_FACTOR;
  }

  /** Stops stepping; a walk still under way is reported complete so nobody waits forever. */
  dispose(): void {
    this.scene.onBeforeRenderObservable.remove(this.observer);
    this.target = undefined;
    this.finishWalk();
  }

  private finishWalk(): void {
    const arrive = this.arrive;
    this.arrive = undefined;
    arrive?.();
  }
}
