import { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { CreateCylinder } from '@babylonjs/core/Meshes/Builders/cylinderBuilder';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
import type { FaceAppearance } from '../../core/types';
import { WorkerFigure } from '../worker-figure';
import { buildDecor } from './decor-shapes';
import type { ThumbnailShot } from './thumbnail-renderer';

function paint(scene: Scene, mesh: Mesh, hex: string, emissive?: string): Mesh {
  const m = new StandardMaterial(`${mesh.name}-mat`, scene);
  m.diffuseColor = Color3.FromHexString(hex);
  if (emissive) m.emissiveColor = Color3.FromHexString(emissive);
  mesh.material = m;
  return mesh;
}

/** A worker as its card picture shows it. */
export interface ThumbnailWorker {
  name: string;
  /** The lane caption under the name. */
  subtitle: string;
  color: string;
  avatar?: string;
  appearance?: FaceAppearance;
}

const OTHER = { radius: 5.4, target: [0, 0.75, 0] as [number, number, number] };

/** What each kind of object card shows. */
export const shotFor = {
  /** The office's own figure of the worker, with its face when it has one. */
  worker: (worker: ThumbnailWorker): ThumbnailShot => ({
    radius: 4.4,
    target: [0, 1.25, 0],
    build: async (scene) => {
      const figure = new WorkerFigure({ scene, displayName: worker.name, subtitle: worker.subtitle, color: worker.color, onPick: () => {} });
      const loaded = worker.avatar ? figure.setFaceOverlay(worker.avatar) : undefined;
      if (worker.appearance) figure.setFaceOverlayTransform(worker.appearance); // after the image: flips need it
      await loaded;
    },
  }),
  station: (type: string, colour = '#76543d'): ThumbnailShot => ({
    ...OTHER,
    build: (scene) => {
      if (type === 'meeting') {
        paint(scene, CreateCylinder('top', { diameter: 3.2, height: 0.16, tessellation: 28 }, scene), colour).position.y = 0.9;
        paint(scene, CreateCylinder('leg', { diameter: 0.55, height: 0.9 }, scene), colour).position.y = 0.45;
        return;
      }
      paint(scene, CreateBox('top', { width: 3.25, height: 0.16, depth: 1.35 }, scene), colour).position.y = 0.9;
      for (const x of [-1.3, 1.3]) paint(scene, CreateBox('leg', { width: 0.14, height: 0.9, depth: 1 }, scene), colour).position.set(x, 0.45, 0);
      paint(scene, CreateBox('screen', { width: 1.2, height: 0.75, depth: 0.08 }, scene), '#55d8ca', '#1c5f5b').position.set(0, 1.42, 0);
    },
  }),
  surface: (key: string): ThumbnailShot => ({
    ...OTHER,
    build: (scene) => {
      if (key === 'floor') paint(scene, CreateBox('floor', { width: 3.6, height: 0.16, depth: 2.8 }, scene), '#9C8978');
      else if (key === 'back-wall') paint(scene, CreateBox('wall', { width: 3.6, height: 2.5, depth: 0.18 }, scene), '#F1D9C8').position.set(0, 0.95, 0.95);
      else paint(scene, CreateBox('wall', { width: 0.18, height: 2.5, depth: 2.8 }, scene), '#F1D9C8').position.set(-1.65, 0.95, 0);
    },
  }),
  library: (kind: string): ThumbnailShot => ({
    radius: kind === 'lamp' || kind === 'divider' ? 5 : kind === 'sofa' ? 4.8 : 4,
    target: [0, 1, 0],
    alpha: -Math.PI / 2,
    beta: 1.15,
    light: { direction: [-0.5, 1, -0.4], intensity: 1.5 },
    build: (scene) => {
      buildDecor(scene, kind, new TransformNode('decor', scene), 'picture');
    },
  }),
};
