import { describe, expect, it } from 'vitest';
import { makeGlb } from '../../../tests/support/make-glb.mjs';
import { checkModelFile, MODEL_SIZE_LIMIT, readModelFile } from './model-check';

const bytes = (u8: Uint8Array): ArrayBuffer => u8.slice().buffer;
const text = (s: string): ArrayBuffer => bytes(new TextEncoder().encode(s));
const glb = bytes(makeGlb({ bytes: 200 }));
const withWord = (offset: number, value: number): ArrayBuffer => {
  const copy = glb.slice(0);
  new DataView(copy).setUint32(offset, value, true);
  return copy;
};

describe('model files are checked before parsing', () => {
  it.each<[string, string, ArrayBuffer, string | undefined]>([
    ['a binary model', 'Chair.GLB', glb, undefined],
    ['a text model', 'chair.gltf', text('{"asset":{"version":"2.0"}}'), undefined],
    ['another extension', 'chair.obj', glb, 'chair.obj is not a glTF or GLB model'],
    ['an empty file', 'empty.glb', new ArrayBuffer(0), 'empty.glb is empty'],
    ['text named .glb', 'fake.glb', text('not a model at all, just text'), 'fake.glb is not a binary glTF file'],
    ['glTF 1', 'old.glb', withWord(4, 1), 'old.glb uses an unsupported glTF version'],
    ['a header longer than the file', 'cut.glb', withWord(8, glb.byteLength + 100), 'cut.glb is cut short or corrupt'],
    ['a header shorter than itself', 'tiny.glb', withWord(8, 4), 'tiny.glb is cut short or corrupt'],
    ['a cut header', 'stub.glb', glb.slice(0, 12), 'stub.glb is not a binary glTF file'],
    ['broken JSON', 'broken.gltf', text('{"asset":'), 'broken.gltf is not readable glTF JSON'],
    ['JSON of glTF 1', 'old.gltf', text('{"asset":{"version":"1.0"}}'), 'old.gltf uses an unsupported glTF version'],
    ['JSON that is not glTF', 'null.gltf', text('null'), 'null.gltf uses an unsupported glTF version'],
    ['embedded buffers and images', 'inline.gltf', text('{"asset":{"version":"2.0"},"buffers":[{"uri":"data:application/octet-stream;base64,AAAA"}],"images":[{"uri":"data:image/png;base64,AAAA"}]}'), undefined],
    ['external files', 'scene.gltf',
      text('{"asset":{"version":"2.0"},"buffers":[{"uri":"scene.bin"}],"images":[{"uri":"tex/wood.png"},{"uri":"data:image/png;base64,AAAA"}]}'),
      'scene.gltf needs files beside it (scene.bin, tex/wood.png), which cannot be imported: choose a .glb, or a .gltf with its buffers and images embedded'],
  ])('%s', (_, name, data, message) => {
    const result = checkModelFile(name, data);
    if (message === undefined) expect(result.ok).toBe(true);
    else expect(result).toEqual({ ok: false, message });
  });

  it('refuses a file over the size limit, or empty, or of another kind, without reading it', async () => {
    const unread = (name: string, size: number) => ({
      name,
      size,
      read: () => Promise.reject(new Error(`${name} was read`)),
    });
    expect(await readModelFile(unread('huge.glb', MODEL_SIZE_LIMIT + 1))).toEqual({ ok: false, message: 'huge.glb is larger than 100 MB' });
    expect(await readModelFile(unread('empty.gltf', 0))).toEqual({ ok: false, message: 'empty.gltf is empty' });
    expect(await readModelFile(unread('chair.fbx', 10))).toEqual({ ok: false, message: 'chair.fbx is not a glTF or GLB model' });
    // A file at the limit is read, then checked like any other.
    const read = await readModelFile({ name: 'chair.glb', size: glb.byteLength, read: async () => glb });
    expect(read).toEqual({ ok: true, format: 'glb', bytes: glb });
    expect(await readModelFile({ name: 'fake.glb', size: 5, read: async () => text('fake!') })).toEqual({ ok: false, message: 'fake.glb is not a binary glTF file' });
  });
});
