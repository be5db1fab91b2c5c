import { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import { HemisphericLight } from '@babylonjs/core/Lights/hemisphericLight';
import { RenderTargetTexture } from '@babylonjs/core/Materials/Textures/renderTargetTexture';
import { Color4 } from '@babylonjs/core/Maths/math.color';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { Scene } from '@babylonjs/core/scene';

export const THUMBNAIL_WIDTH = 180;
export const THUMBNAIL_HEIGHT = 130;

export interface ThumbnailShot {
  /** Fills the scene with what the picture shows; a picture waits for what it loads (a face image). */
  build(scene: Scene): void | Promise<void>;
  radius: number;
  target: [number, number, number];
  alpha?: number;
  beta?: number;
  /** The sky light: the object list's pictures and the library's are lit a little differently. */
  light?: { direction: [number, number, number]; intensity: number };
}

const OBJECT_LIGHT = { direction: [-0.5, 1, -0.5] as [number, number, number], intensity: 1.55 };
// Smooth edges at the pictures' small size, as an antialiased canvas would draw them.
const SAMPLES = 4;

/**
 * Still pictures of small scenes, drawn by the office's own engine into one
 * off-screen render target: no canvas of its own and no further WebGL context.
 * Each picture gets a short-lived scene that is not part of the engine's scene
 * list, so the office's render loop never sees it.
 */
export class ThumbnailRenderer {
  private readonly engine: AbstractEngine;
  private readonly document: Document;

  constructor(options: { engine: AbstractEngine; document: Document }) {
    this.engine = options.engine;
    this.document = options.document;
  }

  /** The picture as a PNG data address. */
  async render(shot: ThumbnailShot): Promise<string> {
    const scene = new Scene(this.engine, { virtual: true });
    try {
      scene.clearColor = new Color4(0, 0, 0, 0);
      const camera = new ArcRotateCamera('thumbnail-camera', shot.alpha ?? -Math.PI / 2.3, shot.beta ?? 1.12, shot.radius, new Vector3(...shot.target), scene);
      const lit = shot.light ?? OBJECT_LIGHT;
      const light = new HemisphericLight('thumbnail-light', new Vector3(...lit.direction), scene);
      light.intensity = lit.intensity;
      await shot.build(scene);
      const target = new RenderTargetTexture('thumbnail-target', { width: THUMBNAIL_WIDTH, height: THUMBNAIL_HEIGHT }, scene, false);
      target.samples = SAMPLES;
      camera.outputRenderTarget = target;
      await scene.whenReadyAsync();
      scene.render();
      const pixels = await target.readPixels();
      if (!pixels) throw new Error('The thumbnail could not be read');
      return this.toPng(new Uint8Array(pixels.buffer, pixels.byteOffset, pixels.byteLength));
    } finally {
      scene.dispose();
    }
  }

  /** Render targets are read bottom row first; the picture is turned upright on the way into a PNG. */
  private toPng(pixels: Uint8Array): string {
    const canvas = this.document.createElement('canvas');
    canvas.width = THUMBNAIL_WIDTH;
    canvas.height = THUMBNAIL_HEIGHT;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('No 2D canvas for thumbnails');
    const image = context.createImageData(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    const row = THUMBNAIL_WIDTH * 4;
    for (let y = 0; y < THUMBNAIL_HEIGHT; y++) {
      image.data.set(pixels.subarray((THUMBNAIL_HEIGHT - 1 - y) * row, (THUMBNAIL_HEIGHT - y) * row), y * row);
    }
    context.putImageData(image, 0, 0);
    return canvas.toDataURL('image/png');
  }
}
