const UNABLE = 'Unable to encode capture';

/**
 * Some web views ignore the requested image type (asking for WebP yields PNG),
 * so the media type of a capture comes from its first bytes, not from the request.
 */
export async function sniffImageType(blob: Blob): Promise<string> {
  const head = new Uint8Array(await blob.slice(0, 12).arrayBuffer());
  const ascii = (from: number, to: number) => String.fromCharCode(...head.slice(from, to));
  if (head[0] === 0x89 && ascii(1, 4) === 'PNG') return 'image/png';
  if (ascii(0, 4) === 'RIFF' && ascii(8, 12) === 'WEBP') return 'image/webp';
  if (head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff) return 'image/jpeg';
  return blob.type || 'application/octet-stream';
}

/** A base64 data URL of the blob, labelled with the given media type. */
export function toDataUrl(blob: Blob, mediaType: string): Promise<string> {
  const labelled = blob.type === mediaType ? blob : new Blob([blob], { type: mediaType });
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error(UNABLE)));
    reader.onerror = () => reject(reader.error ?? new Error(UNABLE));
    reader.readAsDataURL(labelled);
  });
}
