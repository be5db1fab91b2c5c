// A glTF model made from numbers alone (binary, or as text): a flat field of triangles with
// one coloured material, about `bytes` long. Tests and benchmarks import it, so
// no model file has to be kept in the repository.

/**
 * @param {{ bytes?: number, color?: [number, number, number, number] }} [options]
 * @returns {Uint8Array}
 */
export function makeGlb({ bytes = 1024, color = [0.9, 0.3, 0.2, 1] } = {}) {
  const { json, positions } = fieldModel(bytes, color);
  json.buffers = [{ byteLength: positions.byteLength }];
  const pad = (n) => (4 - (n % 4)) % 4;
  let jsonText = JSON.stringify(json);
  jsonText += ' '.repeat(pad(jsonText.length));
  const jsonBytes = new TextEncoder().encode(jsonText);
  const binLength = positions.byteLength + pad(positions.byteLength);
  const total = 12 + 8 + jsonBytes.length + 8 + binLength;
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  view.setUint32(0, 0x46546c67, true); // "glTF"
  view.setUint32(4, 2, true);
  view.setUint32(8, total, true);
  view.setUint32(12, jsonBytes.length, true);
  view.setUint32(16, 0x4e4f534a, true); // "JSON"
  out.set(jsonBytes, 20);
  const bin = 20 + jsonBytes.length;
  view.setUint32(bin, binLength, true);
  view.setUint32(bin + 4, 0x004e4942, true); // "BIN\0"
  out.set(new Uint8Array(positions.buffer), bin + 8);
  return out;
}

/**
 * The same model as a text glTF: its buffer embedded as a data: uri, or, with
 * `external`, named as a file beside it (which a chosen file never has).
 *
 * @param {{ bytes?: number, color?: [number, number, number, number], external?: boolean }} [options]
 * @returns {Uint8Array}
 */
export function makeGltf({ bytes = 1024, color = [0.9, 0.3, 0.2, 1], external = false } = {}) {
  const { json, positions } = fieldModel(bytes, color);
  const data = `data:application/octet-stream;base64,${Buffer.from(positions.buffer).toString('base64')}`;
  json.buffers = [{ byteLength: positions.byteLength, uri: external ? 'fixture.bin' : data }];
  return new TextEncoder().encode(JSON.stringify(json));
}

function fieldModel(bytes, color) {
  // Three vertices of three floats per triangle: 36 bytes of positions each.
  const triangles = Math.max(1, Math.floor(bytes / 36));
  const positions = new Float32Array(triangles * 9);
  const side = Math.ceil(Math.sqrt(triangles));
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (let t = 0; t < triangles; t++) {
    const x = (t % side) / side - 0.5;
    const z = Math.floor(t / side) / side - 0.5;
    const d = 1 / side;
    const corners = [x, 0, z, x + d, 0, z, x, 0.5, z + d];
    positions.set(corners, t * 9);
    for (let i = 0; i < 9; i++) {
      min[i % 3] = Math.min(min[i % 3], corners[i]);
      max[i % 3] = Math.max(max[i % 3], corners[i]);
    }
  }
  const json = {
    asset: { version: '2.0', generator: 'tellaro tests' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0, name: 'fixture' }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, material: 0 }] }],
    materials: [{ pbrMetallicRoughness: { baseColorFactor: color, metallicFactor: 0, roughnessFactor: 0.8 }, doubleSided: true }],
    bufferViews: [{ buffer: 0, byteOffset: 0, byteLength: positions.byteLength, target: 34962 }],
    accessors: [{ bufferView: 0, componentType: 5126, count: triangles * 3, type: 'VEC3', min, max }],
  };
  return { json, positions };
}
