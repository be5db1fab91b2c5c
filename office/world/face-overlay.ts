import { Constants } from '@babylonjs/core/Engines/constants';
import { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { Texture } from '@babylonjs/core/Materials/Textures/texture';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import { CreatePlane } from '@babylonjs/core/Meshes/Builders/planeBuilder';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
import type { FaceAppearance } from '../core/types';
import { pictureChanged } from './picture-changes';

/** Where the face sits on the figure before any appearance offsets. */
export const FACE_BASE_POSITION = { x: 0, y: 1.3, z: -0.56 } as const;

const DEG = Math.PI / 180;

/**
 * The face image plane in front of a figure's body. It is drawn in a later
 * rendering group so the face is never hidden by the body it sits on, and
 * stays hidden until an image has finished loading.
 */
export class FaceOverlay {
  readonly plane: Mesh;
  readonly material: StandardMaterial;
  private texture: Texture | null = null;

  constructor(scene: Scene, parent: TransformNode, displayName: string) {
    this.plane = CreatePlane(`worker-face-${displayName}`, { size: 0.78 }, scene);
    this.plane.parent = parent;
    this.plane.position.set(FACE_BASE_POSITION.x, FACE_BASE_POSITION.y, FACE_BASE_POSITION.z);
    this.plane.isPickable = false;
    this.plane.renderingGroupId = 1;
    this.plane.isVisible = false;

    const material = new StandardMaterial(`worker-face-material-${displayName}`, scene);
    material.backFaceCulling = false;
    material.diffuseColor = Color3.White();
    material.ambientColor = Color3.White();
    material.specularColor = Color3.Black();
    material.disableDepthWrite = true;
    material.useAlphaFromDiffuseTexture = true;
    this.plane.material = material;
    this.material = material;
  }

  /**
   * Replaces the face image (or removes it with none); the plane shows once the
   * new image has loaded. Resolves when the image has loaded or failed to.
   */
  setImage(url?: string | null): Promise<void> {
    this.releaseTexture();
    this.plane.isVisible = false;
    pictureChanged(this.plane.getScene());
    if (!url) return Promise.resolve();
    let settle!: () => void;
    const settled = new Promise<void>((done) => (settle = done));
    const texture = new Texture(url, this.plane.getScene(), {
      noMipmap: false,
      invertY: true,
      samplingMode: Constants.TEXTURE_TRILINEAR_SAMPLINGMODE,
      onLoad: () => {
        // A newer image (or none) may have been set while this one loaded.
        if (this.texture === texture) this.plane.isVisible = true;
        pictureChanged(this.plane.getScene());
        settle();
      },
      onError: () => settle(),
    });
    texture.wrapU = Constants.TEXTURE_CLAMP_ADDRESSMODE;
    texture.wrapV = Constants.TEXTURE_CLAMP_ADDRESSMODE;
    texture.hasAlpha = true;
    this.texture = texture;
    this.material.diffuseTexture = texture;
    return settled;
  }

  hasImage(): boolean {
    return this.texture !== null;
  }

  /**
   * Places, turns and scales the face. Mirroring needs an image to act on, so
   * the flips apply only when one is set; a later call re-applies them.
   */
  applyAppearance(appearance: FaceAppearance): void {
    this.plane.rotation.set(
      appearance.faceRotationX * DEG,
      appearance.faceRotationY * DEG,
      appearance.faceRotationZ * DEG,
    );
    this.plane.scaling.setAll(appearance.faceScale);
    this.plane.position.set(
      FACE_BASE_POSITION.x + appearance.faceOffsetX,
      FACE_BASE_POSITION.y + appearance.faceOffsetY,
      FACE_BASE_POSITION.z + appearance.faceOffsetZ,
    );
    if (this.texture) {
      this.texture.uScale = appearance.faceFlipX ? -1 : 1;
      this.texture.uOffset = appearance.faceFlipX ? 1 : 0;
      this.texture.vScale = appearance.faceFlipY ? -1 : 1;
      this.texture.vOffset = appearance.faceFlipY ? 1 : 0;
    }
  }

  dispose(): void {
    this.releaseTexture();
    this.material.dispose();
    this.plane.dispose();
  }

  private releaseTexture(): void {
    this.material.diffuseTexture = null;
    this.texture?.dispose();
    this.texture = null;
  }
}
