import type { RecordingSettings } from './capture-options';

/** What a WebCodecs recording needs from the page besides the canvas. */
export interface FramePacing {
  /** Resolves once the canvas holds a freshly drawn scene. */
  nextFrame(): Promise<void>;
  wait(ms: number): Promise<void>;
  now(): number;
}

export const VIDEO_BITS_PER_SECOND = 8_000_000;
/** A key frame every two seconds keeps the file seekable without costing much. */
const KEY_FRAME_SECONDS = 2;

/** Thrown where this page cannot encode VP9 or VP8 at the canvas size. */
export class NoVideoEncoder extends Error {}

/**
 * Records the canvas into WebM through WebCodecs (VP9, else VP8): for web
 * views whose media recorder cannot write WebM. Frames are taken at the
 * requested rate as far as the scene is drawn that fast, each stamped with
 * its real time, so the video plays at the speed the office moved. The muxer
 * is loaded only when a recording is made.
 */
export async function recordWithWebCodecs(
  canvas: HTMLCanvasElement,
  { durationSeconds, fps }: RecordingSettings,
  pacing: FramePacing,
): Promise<Blob> {
  const { BufferTarget, CanvasSource, Output, WebMOutputFormat, canEncodeVideo } = await import('mediabunny');
  const size = { width: canvas.width, height: canvas.height, bitrate: VIDEO_BITS_PER_SECOND };
  const codec = (await canEncodeVideo('vp9', size)) ? 'vp9' : (await canEncodeVideo('vp8', size)) ? 'vp8' : undefined;
  if (!codec) throw new NoVideoEncoder();

  const output = new Output({ format: new WebMOutputFormat(), target: new BufferTarget() });
  // Real-time encoding keeps up with a live scene where quality mode falls seconds behind in software.
  const source = new CanvasSource(canvas, {
    codec,
    bitrate: VIDEO_BITS_PER_SECOND,
    keyFrameInterval: KEY_FRAME_SECONDS,
    latencyMode: 'realtime',
  });
  output.addVideoTrack(source, { frameRate: fps });
  try {
    await output.start();
    const frameMs = 1000 / fps;
    const lastStamp = durationSeconds - 1 / fps;
    const started = pacing.now();
    let stamp = -1;
    for (let frame = 0; stamp < lastStamp; frame++) {
      await pacing.nextFrame();
      // A scene drawn slower than the rate still ends the video at its length: the last frame shows the end.
      const next = Math.min((pacing.now() - started) / 1000, lastStamp);
      if (next > stamp) {
        stamp = next;
        await source.add(stamp, 1 / fps);
      }
      const untilNext = started + (frame + 1) * frameMs - pacing.now();
      if (untilNext > 0) await pacing.wait(untilNext);
    }
    await output.finalize();
  } catch (error) {
    await output.cancel().catch(() => undefined);
    throw error;
  }
  const buffer = output.target.buffer;
  if (!buffer || buffer.byteLength === 0) throw new Error('Scene recording failed');
  return new Blob([buffer], { type: 'video/webm' });
}
