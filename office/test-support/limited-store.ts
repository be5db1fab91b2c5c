import type { KeyValueStore } from '../core/settings';

/**
 * A store that, like the page's storage, refuses a write that would take its
 * contents over a size (in characters of keys and values), with the browser's
 * quota error; `refuseAll` makes it fail every write as a disabled store does.
 */
export class LimitedStore implements KeyValueStore {
  readonly values = new Map<string, string>();
  refused = 0;

  constructor(private readonly options: { maxChars: number; refuseAll?: boolean }) {}

  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    if (this.options.refuseAll) {
      this.refused++;
      throw new DOMException('The operation is insecure.', 'SecurityError');
    }
    const others = [...this.values].reduce((n, [k, v]) => (k === key ? n : n + k.length + v.length), 0);
    if (others + key.length + value.length > this.options.maxChars) {
      this.refused++;
      throw new DOMException(`Exceeded the quota of ${this.options.maxChars} characters.`, 'QuotaExceededError');
    }
    this.values.set(key, value);
  }

  removeItem(key: string): void {
    this.values.delete(key);
  }

  used(): number {
    return [...this.values].reduce((n, [k, v]) => n + k.length + v.length, 0);
  }
}
