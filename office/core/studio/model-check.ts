/** Imported models larger than this are refused before any parsing. */
export const MODEL_SIZE_LIMIT = 100 * 1024 * 1024;

export type ModelFormat = 'glb' | 'gltf';

export type ModelCheck = { ok: true; format: ModelFormat } | { ok: false; message: string };

const GLB_MAGIC = 0x46546c67; // "glTF", little-endian

/** A model file as the chooser gives it: its size is known before its bytes are read. */
export interface ModelFile {
  name: string;
  size: number;
  read(): Promise<ArrayBuffer>;
}

/**
 * What can be told of a chosen file before reading it: a glTF or GLB name, not
 * empty, not over the size limit, so a huge file is refused without being
 * read into memory.
 */
export function checkModelFileSize(name: string, size: number): ModelCheck {
  const lower = name.toLowerCase();
  const format: ModelFormat | undefined = lower.endsWith('.glb') ? 'glb' : lower.endsWith('.gltf') ? 'gltf' : undefined;
  if (!format) return { ok: false, message: `${name} is not a glTF or GLB model` };
  if (size === 0) return { ok: false, message: `${name} is empty` };
  if (size > MODEL_SIZE_LIMIT) return { ok: false, message: `${name} is larger than 100 MB` };
  return { ok: true, format };
}

/**
 * Looks at a chosen file before the loader sees it: besides the checks above,
 * a ".glb" must start with the binary glTF header (magic, version 2, a length
 * that fits the file), a ".gltf" must be JSON naming glTF 2.
 */
export function checkModelFile(name: string, bytes: ArrayBuffer): ModelCheck {
  const named = checkModelFileSize(name, bytes.byteLength);
  if (!named.ok) return named;
  const { format } = named;
  if (format === 'glb') {
    const view = new DataView(bytes);
    const fits = bytes.byteLength >= 20;
    if (!fits || view.getUint32(0, true) !== GLB_MAGIC) return { ok: false, message: `${name} is not a binary glTF file` };
    if (view.getUint32(4, true) !== 2) return { ok: false, message: `${name} uses an unsupported glTF version` };
    const length = view.getUint32(8, true);
    if (length > bytes.byteLength || length < 20) return { ok: false, message: `${name} is cut short or corrupt` };
    return { ok: true, format };
  }
  let json: GltfJson;
  try {
    json = JSON.parse(new TextDecoder().decode(bytes)) as GltfJson;
  } catch {
    return { ok: false, message: `${name} is not readable glTF JSON` };
  }
  if (typeof json?.asset?.version !== 'string' || !json.asset.version.startsWith('2')) {
    return { ok: false, message: `${name} uses an unsupported glTF version` };
  }
  // A chosen file comes without the folder it sits in, so files it names beside it can never be read.
  const external = externalFiles(json);
  if (external.length > 0) {
    return {
      ok: false,
      message: `${name} needs files beside it (${external.join(', ')}), which cannot be imported: choose a .glb, or a .gltf with its buffers and images embedded`,
    };
  }
  return { ok: true, format };
}

interface GltfJson {
  asset?: { version?: unknown };
  buffers?: { uri?: unknown }[];
  images?: { uri?: unknown }[];
}

/** The uris of buffers and images that are not embedded as data: uris. */
function externalFiles(json: GltfJson): string[] {
  const uris = [...(Array.isArray(json.buffers) ? json.buffers : []), ...(Array.isArray(json.images) ? json.images : [])]
    .map((entry) => entry?.uri)
    .filter((uri): uri is string => typeof uri === 'string' && !uri.startsWith('data:'));
  return [...new Set(uris)];
}

/** Reads a chosen model once the checks that need no bytes have passed, then checks its bytes. */
export async function readModelFile(file: ModelFile): Promise<({ ok: true; format: ModelFormat; bytes: ArrayBuffer }) | { ok: false; message: string }> {
  const named = checkModelFileSize(file.name, file.size);
  if (!named.ok) return named;
  const bytes = await file.read();
  const checked = checkModelFile(file.name, bytes);
  return checked.ok ? { ...checked, bytes } : checked;
}
