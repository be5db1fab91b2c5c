import { MemoryStore, Settings, type KeyValueStore } from '../core/settings';

/** The page's local storage; where the page may not use it, a store that lasts as long as the page. */
function pageStorage(): KeyValueStore {
  try {
    const storage = globalThis.localStorage;
    if (storage) return storage;
  } catch {
    // Reading the property itself throws where storage is disabled.
  }
  return new MemoryStore();
}

/** A store that stops writing once closed: a page that handed the office to another page must not write over it. */
export class ClosableStore implements KeyValueStore {
  private closed = false;

  constructor(private readonly store: KeyValueStore) {}

  close(): void {
    this.closed = true;
  }

  getItem(key: string): string | null {
    return this.store.getItem(key);
  }

  setItem(key: string, value: string): void {
    if (!this.closed) this.store.setItem(key, value);
  }

  removeItem(key: string): void {
    if (!this.closed) this.store.removeItem(key);
  }
}

/** The office's settings, kept in the page's local storage. */
export function browserSettings(store: KeyValueStore = pageStorage()): Settings {
  return new Settings(store);
}

export function pageStore(): ClosableStore {
  return new ClosableStore(pageStorage());
}
