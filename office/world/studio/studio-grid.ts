import { DynamicTexture } from '@babylonjs/core/Materials/Textures/dynamicTexture';
import { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import { CreateGround } from '@babylonjs/core/Meshes/Builders/groundBuilder';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';

const SIZE = 2048;
const CELLS = 240;

/** Draws the grid picture: one cell per scene unit, every tenth line brighter, red x and blue z axes through the centre. */
function paintGrid(context: CanvasRenderingContext2D): void {
  context.clearRect(0, 0, SIZE, SIZE);
  context.fillStyle = 'rgba(18,24,34,.18)';
  context.fillRect(0, 0, SIZE, SIZE);
  for (let i = 0; i <= CELLS; i++) {
    const at = Math.round((i / CELLS) * SIZE) + 0.5;
    const major = i % 10 === 0;
    context.strokeStyle = major ? 'rgba(69,211,231,.55)' : 'rgba(180,225,232,.2)';
    context.lineWidth = major ? 2 : 1;
    context.beginPath();
    context.moveTo(at, 0);
    context.lineTo(at, SIZE);
    context.moveTo(0, at);
    context.lineTo(SIZE, at);
    context.stroke();
  }
  const centre = SIZE / 2 + 0.5;
  context.lineWidth = 4;
  // The ground maps the picture's columns along the world's z axis: the vertical line is the x axis.
  context.strokeStyle = 'rgba(62,126,242,.95)';
  context.beginPath();
  context.moveTo(0, centre);
  context.lineTo(SIZE, centre);
  context.stroke();
  context.strokeStyle = 'rgba(238,68,68,.95)';
  context.beginPath();
  context.moveTo(centre, 0);
  context.lineTo(centre, SIZE);
  context.stroke();
}

/** The studio's floor grid, built once and shown only while the studio is open with the grid switch on. */
export function createStudioGrid(scene: Scene): Mesh {
  const texture = new DynamicTexture('office-studio-grid-texture', { width: SIZE, height: SIZE }, scene, true);
  texture.hasAlpha = true;
  paintGrid(texture.getContext() as unknown as CanvasRenderingContext2D);
  texture.update();
  const material = new StandardMaterial('office-studio-grid-material', scene);
  material.diffuseTexture = texture;
  material.opacityTexture = texture;
  material.emissiveTexture = texture;
  material.diffuseColor = Color3.White();
  material.emissiveColor = new Color3(0.35, 0.35, 0.35);
  material.specularColor = Color3.Black();
  material.backFaceCulling = false;
  material.disableLighting = true;
  // No depth pre-pass: the grid is one flat sheet under everything, and a second pass over most of the
  // screen costs software rendering a large share of its frame.
  const grid = CreateGround('office-studio-grid', { width: CELLS, height: CELLS, subdivisions: 1 }, scene);
  // Just above the floor's top (-0.02): lower, the floor would hide the grid inside the room.
  grid.position.y = -0.015;
  grid.material = material;
  grid.isPickable = false;
  grid.renderingGroupId = 0;
  grid.alphaIndex = -1000;
  grid.setEnabled(false);
  return grid;
}
