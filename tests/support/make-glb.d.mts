export function makeGlb(options?: { bytes?: number; color?: [number, number, number, number] }): Uint8Array;
