import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Scene } from '@babylonjs/core/scene';
import { describe, expect, it } from 'vitest';
import { makeGlb, makeGltf } from '../../../tests/support/make-glb.mjs';
import { loadModelContainer } from './gltf-loading';

const buffer = (bytes: Uint8Array): ArrayBuffer => bytes.slice().buffer;

describe('loading a model', () => {
  it.each([
    ['a .glb', buffer(makeGlb({ bytes: 360 })), 'glb'],
    ['a .gltf with its buffer embedded', buffer(makeGltf({ bytes: 360 })), 'gltf'],
  ] as const)('reads %s into a container the office does not show yet', async (_, bytes, format) => {
    const scene = new Scene(new NullEngine());
    const container = await loadModelContainer(scene, bytes, format);
    // Ten triangles of three vertices each.
    expect(container.meshes.reduce((sum, mesh) => sum + mesh.getTotalVertices(), 0)).toBe(30);
    expect(scene.meshes).toHaveLength(0);
    scene.getEngine().dispose();
  });
});
