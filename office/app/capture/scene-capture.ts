import type { RecordingOptions, ScreenshotOptions } from '@tellaro/protocol/captures';
import type { Unchecked } from '../../core/unchecked';
import { recordingSettings, screenshotType } from './capture-options';
import { sniffImageType, toDataUrl } from './data-url';

export const RECORDING_UNAVAILABLE = 'Scene recording is unavailable in this WebView';
const SCREENSHOT_FAILED = 'Canvas screenshot failed';
const RECORDING_FAILED = 'Scene recording failed';
const VIDEO_BITS_PER_SECOND = 8_000_000;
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
}

export function browserCaptureEnvironment(): CaptureEnvironment {
  return {
    nextFrame: () => new Promise((resolve) => requestAnimationFrame(() => resolve())),
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    MediaRecorder: typeof MediaRecorder === 'undefined' ? undefined : MediaRecorder,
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

/** A WebM video of the canvas; needs both stream capture and a media recorder. */
export async function captureRecording(
  canvas: HTMLCanvasElement,
  options: Unchecked<RecordingOptions>,
  env: CaptureEnvironment,
): Promise<CaptureResult> {
  const Recorder = env.MediaRecorder;
  const mimeType = Recorder ? webmType(Recorder) : undefined;
  if (typeof canvas.captureStream !== 'function' || !Recorder || !mimeType) throw new Error(RECORDING_UNAVAILABLE);
  const { durationSeconds, fps } = recordingSettings(options);
  const stream = canvas.captureStream(fps);
  try {
    let recorder: MediaRecorder;
    try {
      recorder = new Recorder(stream, { mimeType, videoBitsPerSecond: VIDEO_BITS_PER_SECOND });
    } catch {
      throw new Error(RECORDING_UNAVAILABLE); // a recorder that exists but cannot record here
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
    await Promise.race([env.wait(durationSeconds * 1000), stopped]);
    if (!failed && recorder.state !== 'inactive') recorder.stop();
    await stopped;
    // Nothing recorded is no video: report it rather than hand back an empty file.
    if (chunks.length === 0) throw new Error(RECORDING_FAILED);
    const video = new Blob(chunks, { type: 'video/webm' });
    const dataUrl = await toDataUrl(video, 'video/webm');
    return {
      dataUrl,
      metadata: { width: canvas.width, height: canvas.height, fps, durationSeconds, sceneOnly: true },
    };
  } finally {
    for (const track of stream.getTracks()) track.stop();
  }
}
