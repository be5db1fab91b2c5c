import type { RecordingOptions, ScreenshotOptions } from '@tellaro/protocol/captures';
import type { Unchecked } from '../../core/unchecked';
import { recordingSettings, screenshotType, type RecordingSettings } from './capture-options';
import { sniffImageType, toDataUrl } from './data-url';
import { freshFrame } from './fresh-frame';
import { workerTimer } from './worker-timer';
import { NoVideoEncoder, VIDEO_BITS_PER_SECOND, recordWithWebCodecs, type FramePacing } from './webcodecs-recording';

export const RECORDING_UNAVAILABLE = 'Scene recording is unavailable in this WebView';
const SCREENSHOT_FAILED = 'Canvas screenshot failed';
const RECORDING_FAILED = 'Scene recording failed';
const TIME_SLICE_MS = 500;

export interface CaptureResult {
  dataUrl: string;
  metadata: { width: number; height: number; sceneOnly: true; fps?: number; durationSeconds?: number };
}

/** The page facilities a capture uses; tests and odd web views substitute their own. */
export interface CaptureEnvironment {
  nextFrame(): Promise<void>;
  wait(ms: number): Promise<void>;
  MediaRecorder?: typeof MediaRecorder;
  /** Records through WebCodecs, where the page has a video encoder; used when the media recorder writes no WebM. */
  recordWebCodecs?: (canvas: HTMLCanvasElement, settings: RecordingSettings, pacing: FramePacing) => Promise<Blob>;
  now?(): number;
}

/**
 * The page's own facilities. `render` draws the scene once outside the render
 * loop, for when no animation frame comes (a hidden web view); without it such
 * a capture reads what the canvas last held.
 */
export function browserCaptureEnvironment(options: { render?: () => void | Promise<void> } = {}): CaptureEnvironment {
  return {
    nextFrame: freshFrame({ render: options.render ?? (() => {}) }),
    wait: workerTimer(),
    MediaRecorder: typeof MediaRecorder === 'undefined' ? undefined : MediaRecorder,
    recordWebCodecs: typeof VideoEncoder === 'function' ? recordWithWebCodecs : undefined,
    now: () => performance.now(),
  };
}

/** A still of the canvas after a fresh frame has been drawn. */
export async function captureScreenshot(
  canvas: HTMLCanvasElement,
  options: Unchecked<ScreenshotOptions>,
  env: CaptureEnvironment,
): Promise<CaptureResult> {
  await env.nextFrame();
  await env.nextFrame();
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, screenshotType(options), 0.94));
  if (!blob || blob.size === 0) throw new Error(SCREENSHOT_FAILED);
  const dataUrl = await toDataUrl(blob, await sniffImageType(blob));
  return { dataUrl, metadata: { width: canvas.width, height: canvas.height, sceneOnly: true } };
}

/**
 * The container to record in. A recorder that can write no WebM at all would
 * hand back another format under a WebM label, so it counts as no recorder.
 */
function webmType(Recorder: typeof MediaRecorder): string | undefined {
  if (Recorder.isTypeSupported('video/webm;codecs=vp9')) return 'video/webm;codecs=vp9';
  if (Recorder.isTypeSupported('video/webm')) return 'video/webm';
  return undefined;
}

/**
 * A WebM video of the canvas: through the media recorder where it writes WebM,
 * else through WebCodecs where the page can encode VP9 or VP8.
 */
export async function captureRecording(
  canvas: HTMLCanvasElement,
  options: Unchecked<RecordingOptions>,
  env: CaptureEnvironment,
): Promise<CaptureResult> {
  const settings = recordingSettings(options);
  const Recorder = env.MediaRecorder;
  const mimeType = Recorder ? webmType(Recorder) : undefined;
  const recorded =
    typeof canvas.captureStream === 'function' && Recorder && mimeType
      ? await recordWithMediaRecorder(canvas, settings, { Recorder, mimeType, wait: env.wait })
      : undefined;
  const video = recorded ?? (await recordThroughWebCodecs(canvas, settings, env));
  const dataUrl = await toDataUrl(video, 'video/webm');
  const { durationSeconds, fps } = settings;
  return {
    dataUrl,
    metadata: { width: canvas.width, height: canvas.height, fps, durationSeconds, sceneOnly: true },
  };
}

async function recordThroughWebCodecs(
  canvas: HTMLCanvasElement,
  settings: RecordingSettings,
  env: CaptureEnvironment,
): Promise<Blob> {
  if (!env.recordWebCodecs) throw new Error(RECORDING_UNAVAILABLE);
  const now = env.now ?? (() => Date.now());
  try {
    return await env.recordWebCodecs(canvas, settings, { nextFrame: env.nextFrame, wait: env.wait, now });
  } catch (error) {
    if (error instanceof NoVideoEncoder) throw new Error(RECORDING_UNAVAILABLE);
    throw new Error(RECORDING_FAILED, { cause: error });
  }
}

/** The recording through the media recorder; undefined where the recorder refuses to be made. */
async function recordWithMediaRecorder(
  canvas: HTMLCanvasElement,
  { durationSeconds, fps }: RecordingSettings,
  { Recorder, mimeType, wait }: { Recorder: typeof MediaRecorder; mimeType: string; wait(ms: number): Promise<void> },
): Promise<Blob | undefined> {
  const stream = canvas.captureStream(fps);
  try {
    let recorder: MediaRecorder;
    try {
      recorder = new Recorder(stream, { mimeType, videoBitsPerSecond: VIDEO_BITS_PER_SECOND });
    } catch {
      return undefined; // a recorder that exists but cannot record here: WebCodecs may
    }
    const chunks: Blob[] = [];
    let failed = false;
    const stopped = new Promise<void>((resolve, reject) => {
      recorder.addEventListener('dataavailable', (event) => {
        if (event.data && event.data.size > 0) chunks.push(event.data);
      });
      recorder.addEventListener('error', () => {
        failed = true;
        reject(new Error(RECORDING_FAILED));
      });
      recorder.addEventListener('stop', () => resolve());
    });
    recorder.start(TIME_SLICE_MS);
    await Promise.race([wait(durationSeconds * 1000), stopped]);
    if (!failed && recorder.state !== 'inactive') recorder.stop();
    await stopped;
    // Nothing recorded is no video: report it rather than hand back an empty file.
    if (chunks.length === 0) throw new Error(RECORDING_FAILED);
    return new Blob(chunks, { type: 'video/webm' });
  } finally {
    for (const track of stream.getTracks()) track.stop();
  }
}
