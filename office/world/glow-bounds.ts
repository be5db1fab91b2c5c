import type { Matrix } from '@babylonjs/core/Maths/math.vector';
import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';

/** A rectangle in framebuffer pixels, origin at the bottom left (as a scissor box is given). */
export interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The part of the render target the camera draws into, in pixels, origin at the bottom left. */
export interface PixelViewport {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The screen rectangle covering the meshes' world bounding boxes, grown by
 * `margin` pixels on every side and clipped to the viewport (empty when all
 * of it lies off screen); null when there are no meshes or a box reaches
 * behind the camera, whose projection is then unbounded.
 */
export function screenBoundsOf(
  meshes: Iterable<AbstractMesh>,
  viewProjection: Matrix,
  viewport: PixelViewport,
  margin: number,
): PixelRect | null {
  const m = viewProjection.m;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const mesh of meshes) {
    for (const corner of mesh.getBoundingInfo().boundingBox.vectorsWorld) {
      const { x, y, z } = corner;
      const w = x * m[3] + y * m[7] + z * m[11] + m[15];
      if (w <= 1e-6) return null;
      const ndcX = (x * m[0] + y * m[4] + z * m[8] + m[12]) / w;
      const ndcY = (x * m[1] + y * m[5] + z * m[9] + m[13]) / w;
      const px = viewport.x + (ndcX * 0.5 + 0.5) * viewport.width;
      const py = viewport.y + (ndcY * 0.5 + 0.5) * viewport.height;
      minX = Math.min(minX, px);
      maxX = Math.max(maxX, px);
      minY = Math.min(minY, py);
      maxY = Math.max(maxY, py);
    }
  }
  if (minX > maxX) return null;
  const left = Math.max(viewport.x, Math.floor(minX - margin));
  const bottom = Math.max(viewport.y, Math.floor(minY - margin));
  const right = Math.min(viewport.x + viewport.width, Math.ceil(maxX + margin));
  const top = Math.min(viewport.y + viewport.height, Math.ceil(maxY + margin));
  if (right <= left || top <= bottom) return { x: left, y: bottom, width: 0, height: 0 };
  return { x: left, y: bottom, width: right - left, height: top - bottom };
}

/** Distances along the view direction of a mesh's bounding box, nearest and farthest corner. */
function depthRange(mesh: AbstractMesh, view: Matrix): { near: number; far: number } {
  const m = view.m;
  let near = Infinity;
  let far = -Infinity;
  for (const { x, y, z } of mesh.getBoundingInfo().boundingBox.vectorsWorld) {
    const depth = x * m[2] + y * m[6] + z * m[10] + m[14];
    near = Math.min(near, depth);
    far = Math.max(far, depth);
  }
  return { near, far };
}

const overlaps = (a: PixelRect, b: PixelRect) =>
  a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

/**
 * The meshes that may hide part of the glowing ones: their screen boxes meet
 * the glowing meshes' box and their nearest corner is nearer than the
 * glowing meshes' farthest one. Anything else cannot cover a glowing pixel,
 * so the glow map need not draw it. A box reaching behind the camera counts
 * as a possible cover.
 */
export function possibleCovers(
  glowing: readonly AbstractMesh[],
  others: Iterable<AbstractMesh>,
  view: Matrix,
  viewProjection: Matrix,
  viewport: PixelViewport,
): AbstractMesh[] {
  const glowBox = screenBoundsOf(glowing, viewProjection, viewport, 0);
  let farthest = -Infinity;
  for (const mesh of glowing) farthest = Math.max(farthest, depthRange(mesh, view).far);
  const covers: AbstractMesh[] = [];
  for (const mesh of others) {
    if (glowing.includes(mesh)) continue;
    if (glowBox && depthRange(mesh, view).near >= farthest) continue;
    const box = glowBox && screenBoundsOf([mesh], viewProjection, viewport, 0);
    if (box && !overlaps(box, glowBox)) continue;
    covers.push(mesh);
  }
  return covers;
}
