/** Where imported models' bytes are kept between runs (the page's IndexedDB in the office). */
export interface ModelStore {
  put(key: string, model: { bytes: ArrayBuffer; format: 'glb' | 'gltf' }): Promise<void>;
  get(key: string): Promise<{ bytes: ArrayBuffer; format: 'glb' | 'gltf' } | undefined>;
  delete(key: string): Promise<void>;
  keys(): Promise<string[]>;
}
