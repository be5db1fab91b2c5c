/** Imported models larger than this are refused before any parsing. */
export const MODEL_SIZE_LIMIT = 100 * 1024 * 1024;

export type ModelFormat = 'glb' | 'gltf';

export type ModelCheck = { ok: true; format: ModelFormat } | { ok: false; message: string };

const GLB_MAGIC = 0x46546c67; // "glTF", little-endian

/**
 * Looks at a chosen file before the loader sees it: a ".glb" must start with
 * the binary glTF header (magic, version 2, a length that fits the file), a
 * ".gltf" must be JSON naming glTF 2; anything else, an empty file or one over
 * the size limit is refused with a message for the user.
 */
export function checkModelFile(name: string, bytes: ArrayBuffer): ModelCheck {
  const lower = name.toLowerCase();
  const format: ModelFormat | undefined = lower.endsWith('.glb') ? 'glb' : lower.endsWith('.gltf') ? 'gltf' : undefined;
  if (!format) return { ok: false, message: `${name} is not a glTF or GLB model` };
  if (bytes.byteLength === 0) return { ok: false, message: `${name} is empty` };
  if (bytes.byteLength > MODEL_SIZE_LIMIT) return { ok: false, message: `${name} is larger than 100 MB` };
  if (format === 'glb') {
    const view = new DataView(bytes);
    const fits = bytes.byteLength >= 20;
    if (!fits || view.getUint32(0, true) !== GLB_MAGIC) return { ok: false, message: `${name} is not a binary glTF file` };
    if (view.getUint32(4, true) !== 2) return { ok: false, message: `${name} uses an unsupported glTF version` };
    const length = view.getUint32(8, true);
    if (length > bytes.byteLength || length < 20) return { ok: false, message: `${name} is cut short or corrupt` };
    return { ok: true, format };
  }
  try {
    const json = JSON.parse(new TextDecoder().decode(bytes)) as { asset?: { version?: unknown } };
    if (typeof json?.asset?.version !== 'string' || !json.asset.version.startsWith('2')) {
      return { ok: false, message: `${name} uses an unsupported glTF version` };
    }
  } catch {
    return { ok: false, message: `${name} is not readable glTF JSON` };
  }
  return { ok: true, format };
}
