import type { RecordingOptions, ScreenshotOptions } from '@tellaro/protocol/captures';
import type { Unchecked } from '../../core/unchecked';

export interface RecordingSettings {
  durationSeconds: number;
  fps: number;
}

/** Missing, zero or non-numeric values take the default; the result is clamped to the bounds. */
function numberOption(value: unknown, fallback: number, min: number, max: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  const chosen = Number.isFinite(n) && n !== 0 ? n : fallback;
  return Math.min(max, Math.max(min, chosen));
}

/** The requester's numbers pass through the companion unchecked: each is read leniently. */
export function recordingSettings(options: Unchecked<RecordingOptions>): RecordingSettings {
  return {
    durationSeconds: numberOption(options.durationSeconds, 10, 1, 60),
    fps: numberOption(options.fps, 30, 12, 60),
  };
}

export function screenshotType(options: Unchecked<ScreenshotOptions>): 'image/webp' | 'image/png' {
  return options.format === 'webp' ? 'image/webp' : 'image/png';
}
