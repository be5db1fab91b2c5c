export function makeGlb(options?: { bytes?: number; color?: [number, number, number, number] }): Uint8Array;
export function makeGltf(options?: { bytes?: number; color?: [number, number, number, number]; external?: boolean }): Uint8Array;
