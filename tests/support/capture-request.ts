import type { CaptureKind, CaptureRecord, CaptureRequestBody, RecordingOptions, ScreenshotOptions } from '@tellaro/protocol/captures';
import { ROUTES, capturePath } from '@tellaro/protocol/paths';
import type { LocalApiFetch } from './local-api.ts';

/** Asks the companion (through `api`, which carries its secret) for a picture or video of the office, and waits up to `waitMs` for the outcome. */
export async function requestCapture(
  api: LocalApiFetch,
  kind: CaptureKind,
  options: ScreenshotOptions | RecordingOptions,
  waitMs: number,
): Promise<CaptureRecord> {
  const body: CaptureRequestBody = { kind, options: { ...options } };
  const created: CaptureRecord = await api(ROUTES.captures, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  }).then((r) => r.json());
  return api(`${capturePath(created.id)}?waitMs=${waitMs}`).then((r) => r.json());
}
