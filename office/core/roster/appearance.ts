import { SettingsKeys, type Settings } from '../settings';
import { DEFAULT_FACE_APPEARANCE, type FaceAppearance } from '../types';

const FIELDS = Object.keys(DEFAULT_FACE_APPEARANCE) as (keyof FaceAppearance)[];

interface OlderPlacement {
  rotation?: number;
  flipX?: boolean;
  flipY?: boolean;
}

/**
 * The face placement to show: defaults, then the older placement record (only
 * rotation and flips existed), then the newer appearance on top. Unreadable
 * text in either yields the plain defaults.
 */
export function effectiveAppearance(settings: Settings, workerId: string): FaceAppearance {
  const result: FaceAppearance = { ...DEFAULT_FACE_APPEARANCE };
  try {
    const olderText = settings.readText(SettingsKeys.avatarTransform(workerId));
    if (olderText !== null) {
      const older = (JSON.parse(olderText) ?? {}) as OlderPlacement;
      result.faceRotationZ = Number(older.rotation ?? 0) || 0;
      result.faceFlipX = older.flipX === true;
      result.faceFlipY = older.flipY === true;
    }
    const newerText = settings.readText(SettingsKeys.appearance(workerId));
    if (newerText !== null) Object.assign(result, pickAppearanceFields(JSON.parse(newerText)));
  } catch {
    return { ...DEFAULT_FACE_APPEARANCE };
  }
  return result;
}

/** Only the nine known fields, with the type each must have; anything else is dropped. */
export function pickAppearanceFields(value: unknown): Partial<FaceAppearance> {
  if (!value || typeof value !== 'object') return {};
  const source = value as Record<string, unknown>;
  const picked: Record<string, number | boolean> = {};
  for (const field of FIELDS) {
    const v = source[field];
    const wanted = typeof DEFAULT_FACE_APPEARANCE[field];
    if (wanted === 'number' && typeof v === 'number' && Number.isFinite(v)) picked[field] = v;
    if (wanted === 'boolean' && typeof v === 'boolean') picked[field] = v;
  }
  return picked as Partial<FaceAppearance>;
}
