import type { CaptureKind, CaptureRecord, CaptureRequestBody, RecordingOptions, ScreenshotOptions } from '@tellaro/protocol/captures';
import { ROUTES, capturePath } from '@tellaro/protocol/paths';

/** Asks the companion for a picture or video of the office, and waits up to `waitMs` for the outcome. */
export async function requestCapture(
  origin: string,
  kind: CaptureKind,
  options: ScreenshotOptions | RecordingOptions,
  waitMs: number,
): Promise<CaptureRecord> {
  const body: CaptureRequestBody = { kind, options: { ...options } };
  const created: CaptureRecord = await fetch(origin + ROUTES.captures, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  }).then((r) => r.json());
  return fetch(`${origin}${capturePath(created.id)}?waitMs=${waitMs}`).then((r) => r.json());
}
