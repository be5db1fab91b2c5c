import type { ToastTone } from '../../core/types';

export const AVATAR_MAX_BYTES = 10 * 1024 * 1024;
export const AVATAR_SIZE = 512;

export const AVATAR_WRONG_TYPE = 'Choose a transparent PNG or WebP image';
export const AVATAR_TOO_LARGE = 'Avatar image must be smaller than 10 MB';
export const AVATAR_UNUSABLE = 'This image could not be used as an avatar';
export const AVATAR_UPDATED = 'Face overlay updated';

// A face is drawn over the figure, so it needs transparency: JPEG has none.
export type AvatarImageType = 'png' | 'webp';

/**
 * The image type by the file's first bytes, not its name or declared type: a
 * file renamed to .png is still refused.
 */
export function sniffImageType(head: Uint8Array): AvatarImageType | undefined {
  const starts = (bytes: number[], offset = 0) => bytes.every((b, i) => head[offset + i] === b);
  if (starts([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'png';
  // "RIFF" <size> "WEBP"
  if (starts([0x52, 0x49, 0x46, 0x46]) && starts([0x57, 0x45, 0x42, 0x50], 8)) return 'webp';
  return undefined;
}

/** Where an image of this size is drawn in the square: scaled to fit whole, centred. */
export function avatarPlacement(width: number, height: number, size = AVATAR_SIZE) {
  const scale = Math.min(size / width, size / height);
  const w = width * scale;
  const h = height * scale;
  return { x: (size - w) / 2, y: (size - h) / 2, width: w, height: h };
}

/** Decodes the file and redraws it into a transparent 512 square, as a WebP data URL where the browser can. */
export async function prepareAvatar(file: Blob, doc: Document = document): Promise<string> {
  const bitmap = await createImageBitmap(file);
  try {
    const canvas = doc.createElement('canvas');
    canvas.width = AVATAR_SIZE;
    canvas.height = AVATAR_SIZE;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('No 2D canvas');
    const place = avatarPlacement(bitmap.width, bitmap.height);
    context.drawImage(bitmap, place.x, place.y, place.width, place.height);
    // Some web views answer a WebP request with PNG; either is a data URL the figure can show.
    const url = canvas.toDataURL('image/webp', 0.9);
    if (!url.startsWith('data:image/')) throw new Error('The image could not be encoded');
    return url;
  } finally {
    bitmap.close();
  }
}

export interface AvatarChoiceDeps {
  setAvatar(workerId: string, dataUrl: string): void;
  notify(message: string, tone: ToastTone): void;
  render(): void;
  prepare?(file: Blob): Promise<string>;
}

/** A file chosen for a worker's face: checked by content and size, then stored; the old face stays on any failure. */
export async function handleAvatarFile(deps: AvatarChoiceDeps, workerId: string | undefined, file: Blob | undefined): Promise<void> {
  if (!file || !workerId) return;
  const head = new Uint8Array(await file.slice(0, 12).arrayBuffer());
  if (!sniffImageType(head)) return deps.notify(AVATAR_WRONG_TYPE, 'info');
  if (file.size > AVATAR_MAX_BYTES) return deps.notify(AVATAR_TOO_LARGE, 'info');
  let dataUrl: string;
  try {
    dataUrl = await (deps.prepare ?? prepareAvatar)(file);
  } catch {
    return deps.notify(AVATAR_UNUSABLE, 'info');
  }
  deps.setAvatar(workerId, dataUrl);
  deps.render();
  deps.notify(AVATAR_UPDATED, 'success');
}
