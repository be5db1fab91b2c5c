import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { Viewport } from '@babylonjs/core/Maths/math.viewport';
import type { Scene } from '@babylonjs/core/scene';
import type { Shift } from './tag-layout';

/** A point on the canvas in CSS pixels from its top-left corner. */
export interface OverlayPoint {
  x: number;
  y: number;
  /** False when the point lies behind the camera (its projection is then meaningless). */
  inFront: boolean;
}

/**
 * Projects world points onto the canvas for the page elements that float
 * over the scene, in CSS pixels: the canvas may be drawn at a lower
 * resolution than it is shown (adaptive resolution), so drawing-buffer
 * pixels are scaled back to the page's.
 */
export class OverlayProjector {
  private readonly world = Matrix.IdentityReadOnly;
  private readonly point = new Vector3();
  private readonly screen = new Vector3();
  private viewport: Viewport | null = null;
  private cssPerPixel = 1;

  constructor(private readonly scene: Scene) {}

  /** Takes the active camera as it stands now; false when there is none. */
  update(): boolean {
    const camera = this.scene.activeCamera;
    if (!camera) return false;
    const engine = this.scene.getEngine();
    const height = engine.getRenderHeight();
    const global = camera.viewport.toGlobal(engine.getRenderWidth(), height);
    // The camera's viewport counts from the canvas's bottom, the page from its top.
    global.y = height - global.y - global.height;
    this.viewport = global;
    this.cssPerPixel = engine.getHardwareScalingLevel();
    return true;
  }

  project(x: number, y: number, z: number, out: OverlayPoint): OverlayPoint {
    const viewProjection = this.scene.getTransformMatrix();
    this.point.set(x, y, z);
    Vector3.ProjectToRef(this.point, this.world, viewProjection, this.viewport!, this.screen);
    const m = viewProjection.m;
    out.inFront = x * m[3] + y * m[7] + z * m[11] + m[15] > 0;
    out.x = this.screen.x * this.cssPerPixel;
    out.y = this.screen.y * this.cssPerPixel;
    return out;
  }
}

/** Sets an element's transform only when it changes, so a still camera costs the page no style work. */
export function placeElement(element: { style: { transform: string } }, transform: string): void {
  if (element.style.transform !== transform) element.style.transform = transform;
}

/** A CSS translation to a projected point, then the step aside the layout chose: the point stays readable from the transform. */
export function hangingAt(x: number, y: number, { dx, dy }: Shift): string {
  const aside = dx || dy ? ` translate(${dx.toFixed(1)}px, ${dy.toFixed(1)}px)` : '';
  return `translate(${x.toFixed(1)}px, ${y.toFixed(1)}px)${aside}`;
}
