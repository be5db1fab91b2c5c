import { Color4 } from '@babylonjs/core/Maths/math.color';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { CreateLineSystem } from '@babylonjs/core/Meshes/Builders/linesBuilder';
import type { LinesMesh } from '@babylonjs/core/Meshes/linesMesh';
import type { Scene } from '@babylonjs/core/scene';

/** Half the grid's width in scene units: well past the room's walls in every direction the camera looks. */
const REACH = 40;
// Just above the floor's top (-0.02): lower, the floor would hide the grid inside the room.
const HEIGHT = -0.015;
const MINOR = new Color4(0.71, 0.88, 0.91, 0.35);
const MAJOR = new Color4(0.27, 0.83, 0.91, 0.8);
const X_AXIS = new Color4(0.93, 0.27, 0.27, 1);
const Z_AXIS = new Color4(0.24, 0.49, 0.95, 1);

/** The grid's lines: one per scene unit each way, every tenth brighter, the x axis red and the z axis blue. */
export function gridLines(reach = REACH): { lines: Vector3[][]; colors: Color4[][] } {
  const lines: Vector3[][] = [];
  const colors: Color4[][] = [];
  for (let i = -reach; i <= reach; i++) {
    const along = i === 0 ? X_AXIS : i % 10 === 0 ? MAJOR : MINOR;
    const across = i === 0 ? Z_AXIS : along;
    lines.push([new Vector3(-reach, HEIGHT, i), new Vector3(reach, HEIGHT, i)]);
    colors.push([along, along]);
    lines.push([new Vector3(i, HEIGHT, -reach), new Vector3(i, HEIGHT, reach)]);
    colors.push([across, across]);
  }
  return { lines, colors };
}

/**
 * The studio's floor grid, built once and shown only while the studio is open
 * with the grid switch on. Lines rather than a textured sheet: a sheet over
 * the floor is a second textured, blended pass over most of the screen, which
 * software rendering pays for with a large share of its frame; thin lines
 * cover a few thousand pixels.
 */
export function createStudioGrid(scene: Scene): LinesMesh {
  const grid = CreateLineSystem('office-studio-grid', { ...gridLines(), useVertexAlpha: true }, scene);
  grid.isPickable = false;
  grid.setEnabled(false);
  return grid;
}
