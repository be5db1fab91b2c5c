import { afterEach, describe, expect, it } from 'vitest';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Scene } from '@babylonjs/core/scene';
import { buildWorkstationMeshes, workstationCameraRadius } from './preview-scenes';

let engine: NullEngine | undefined;
afterEach(() => engine?.dispose());

function meshes(type: string) {
  engine = new NullEngine();
  const scene = new Scene(engine);
  buildWorkstationMeshes(scene, type);
  return new Map(scene.meshes.map((m) => [m.name, m]));
}

describe('workstation previews', () => {
  it('shows a meeting table as a round table seen from radius 6', () => {
    const m = meshes('meeting');
    expect([...m.keys()]).toEqual(['preview-table-top', 'preview-table-leg']);
    expect(m.get('preview-table-top')!.position.y).toBeCloseTo(0.9);
    expect(workstationCameraRadius('meeting')).toBe(6);
  });

  it('widens the monitor of a design desk and adds the tablet', () => {
    const design = meshes('design');
    expect(design.get('preview-monitor')!.scaling.x).toBeCloseTo(1.22);
    const tablet = design.get('preview-tablet')!;
    expect([tablet.position.x, tablet.position.y, tablet.rotation.z]).toEqual([0.85, 1.02, -0.08]);
    expect(workstationCameraRadius('design')).toBe(5.3);

    const plain = meshes('development');
    expect(plain.get('preview-monitor')!.scaling.x).toBe(1);
    expect(plain.has('preview-tablet')).toBe(false);
    expect([...plain.keys()].filter((n) => n.startsWith('preview-desk-leg'))).toHaveLength(2);
  });
});
