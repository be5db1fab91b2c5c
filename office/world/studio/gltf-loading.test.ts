import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Scene } from '@babylonjs/core/scene';
import { describe, expect, it } from 'vitest';
import { loadModelContainer } from './gltf-loading';

/** One triangle whose buffer is embedded as a data: uri, as exporters write a self-contained .gltf. */
function embeddedTriangle(): ArrayBuffer {
  const positions = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]);
  const base64 = Buffer.from(positions.buffer).toString('base64');
  const json = {
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ name: 'Triangle', mesh: 0 }],
    meshes: [{ name: 'Triangle', primitives: [{ attributes: { POSITION: 0 } }] }],
    buffers: [{ byteLength: positions.byteLength, uri: `data:application/octet-stream;base64,${base64}` }],
    bufferViews: [{ buffer: 0, byteOffset: 0, byteLength: positions.byteLength }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3', min: [0, 0, 0], max: [1, 1, 0] }],
  };
  return new TextEncoder().encode(JSON.stringify(json)).buffer as ArrayBuffer;
}

describe('loading a model', () => {
  it('imports a .gltf with its buffers embedded, as it does a .glb', async () => {
    const scene = new Scene(new NullEngine());
    const container = await loadModelContainer(scene, embeddedTriangle(), 'gltf');
    const triangle = container.meshes.find((m) => m.name === 'Triangle');
    expect(triangle?.getTotalVertices()).toBe(3);
    // Nothing joins the office until the caller adds the container.
    expect(scene.meshes).toHaveLength(0);
    scene.getEngine().dispose();
  });
});
