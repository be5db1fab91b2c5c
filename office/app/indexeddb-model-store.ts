import type { ModelStore } from '../core/studio/model-store';

const DATABASE = 'quorvane-studio';
const MODELS = 'models';

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

/**
 * Imported models' bytes in the page's IndexedDB, which holds files far larger
 * than local storage. Without IndexedDB the store keeps nothing and finds nothing.
 */
export function indexedDbModelStore(factory: IDBFactory | undefined = globalThis.indexedDB): ModelStore {
  let opened: Promise<IDBDatabase> | undefined;
  const database = () => {
    if (!factory) return Promise.reject(new Error('IndexedDB is not available'));
    opened ??= new Promise<IDBDatabase>((resolve, reject) => {
      const open = factory.open(DATABASE, 1);
      open.onupgradeneeded = () => open.result.createObjectStore(MODELS);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    return opened;
  };
  const store = async (mode: IDBTransactionMode) => (await database()).transaction(MODELS, mode).objectStore(MODELS);
  return {
    put: async (key, model) => void (await request((await store('readwrite')).put(model, key))),
    get: async (key) => {
      try {
        return (await request((await store('readonly')).get(key))) as { bytes: ArrayBuffer; format: 'glb' | 'gltf' } | undefined;
      } catch {
        return undefined;
      }
    },
    delete: async (key) => void (await request((await store('readwrite')).delete(key))),
    keys: async () => {
      try {
        return (await request((await store('readonly')).getAllKeys())).map(String);
      } catch {
        return [];
      }
    },
  };
}
