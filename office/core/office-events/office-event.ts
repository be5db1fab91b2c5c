import type { KnownOfficeEvent } from '@tellaro/protocol/office-events';
import type { Unchecked } from '../unchecked';

/**
 * An office event as the companion passes it on. Our runtimes send the
 * contract's known families, but the companion accepts any object with a
 * `type`, so every field is checked where it is used.
 */
export type OfficeEvent = Unchecked<KnownOfficeEvent>;

/** A value counts as given only when it is non-empty text. */
export function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}
