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

/** The office's settings, kept in the page's local storage. */
export function browserSettings(): Settings {
  return new Settings(pageStorage());
}
