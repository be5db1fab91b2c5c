// @vitest-environment happy-dom
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import type { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { WorkstationRecord } from '../core/types';
import { defaultWorkstations } from '../core/workstations/default-workstations';
import { topLift } from './desk-meshes';
import { buildDesk, buildEnvironment, type EnvironmentLists } from './environment';
import { createOfficeScene, type OfficeScene } from './scene-factory';
import { setWorkstationHighlight, workstationGlowLayer } from './workstation-highlight';

let office: OfficeScene;
let overlay: HTMLElement;
let workstations: WorkstationRecord[];
let picked: string[];
let lists: EnvironmentLists;

beforeEach(() => {
  office = createOfficeScene(new NullEngine({ renderWidth: 1280, renderHeight: 720, textureSize: 512, deterministicLockstep: false, lockstepMaxSteps: 1 }));
  overlay = document.createElement('div');
  document.body.appendChild(overlay);
  workstations = defaultWorkstations();
  picked = [];
  lists = buildEnvironment(office.scene, workstations, overlay, (w) => picked.push(w.id));
});
afterEach(() => {
  office.engine.dispose();
  overlay.remove();
});

const mesh = (scene: Scene, name: string) => {
  const found = scene.getMeshByName(name);
  if (!found) throw new Error(`no mesh ${name}`);
  return found as Mesh;
};
const xyz = (m: Mesh) => m.position.asArray().map((n) => Math.round(n * 1000) / 1000);
const diffuse = (m: Mesh) => (m.material as StandardMaterial).diffuseColor.toHexString();

/** Clicks where a world point appears on screen, through the scene's own picking and pointer handling. */
function clickAt(scene: Scene, point: Vector3) {
  const engine = scene.getEngine();
  scene.render(); // world and view matrices as a displayed frame has them
  const camera = scene.activeCamera!;
  const screen = Vector3.Project(
    point,
    Matrix.Identity(),
    scene.getTransformMatrix(),
    camera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight()),
  );
  const pick = scene.pick(screen.x, screen.y);
  scene.simulatePointerDown(pick);
  scene.simulatePointerUp(pick);
  return pick.pickedMesh?.name;
}

describe('buildEnvironment', () => {
  it('builds the room with its named materials', () => {
    const { scene } = office;
    expect(['floor', 'back-wall', 'side-wall', 'accent'].map((n) => [n, xyz(mesh(scene, n)), mesh(scene, n).material!.name])).toEqual([
      ['floor', [0, -0.12, 0], 'floor-mat'],
      ['back-wall', [0, 2, -6.5], 'wall-mat'],
      ['side-wall', [-8.5, 2, 0], 'wall-mat'],
      ['accent', [1.8, 3.25, -6.38], 'accent-mat'],
    ]);
    expect(mesh(scene, 'floor').getBoundingInfo().boundingBox.extendSize.asArray()).toEqual([8.5, 0.1, 6.5]);
    expect(diffuse(mesh(scene, 'accent'))).toBe('#D98D58');
    expect(mesh(scene, 'floor').actionManager).toBeNull();
  });

  it('gives an ordinary desk a top, two legs and a monitor, sharing the desk and screen materials', () => {
    const { scene } = office;
    const named = scene.meshes.filter((m) => m.name === 'developer-desk' || m.name.startsWith('developer-desk-'));
    expect(named.map((m) => [m.name, xyz(m as Mesh), m.material!.name])).toEqual([
      ['developer-desk', [0, 0.9 + topLift('developer-desk'), -3.7], 'desk-mat'],
      ['developer-desk-leg', [-1.3, 0.45, -3.7], 'desk-mat'],
      ['developer-desk-leg', [1.3, 0.45, -3.7], 'desk-mat'],
      ['developer-desk-monitor', [0, 1.48, -3.7], 'screen-mat'],
    ]);
    expect(mesh(scene, 'developer-desk').material).toBe(mesh(scene, 'research-desk').material);
    const screen = mesh(scene, 'developer-desk-monitor').material as StandardMaterial;
    expect([screen.diffuseColor.toHexString(), screen.emissiveColor.toHexString(), screen.roughness]).toEqual(['#5DB9A8', '#245F5B', 0.85]);
    expect(diffuse(mesh(scene, 'developer-desk'))).toBe('#5C4433');
    // the "manager" IT support desk is an ordinary desk too
    expect(xyz(mesh(scene, 'it-support-desk-monitor'))).toEqual([-3.4, 1.48, 4.2]);
  });

  it('builds a stored workstation in the colour it was given, the others in the shared brown', () => {
    const restarted = createOfficeScene(new NullEngine());
    const custom: WorkstationRecord = { ...workstations[1], id: 'ops-bay', name: 'Ops Bay', color: '#336699', position: { x: 6, y: 0, z: 9 } };
    buildEnvironment(restarted.scene, [...defaultWorkstations(), custom], overlay);
    expect([diffuse(mesh(restarted.scene, 'ops-bay')), mesh(restarted.scene, 'ops-bay').material!.name]).toEqual(['#336699', 'ops-bay-desk-mat']);
    expect(mesh(restarted.scene, 'developer-desk').material!.name).toBe('desk-mat');
    restarted.engine.dispose();
  });

  it('builds the design variant and the round meeting table', () => {
    const { scene } = office;
    expect(mesh(scene, 'design-desk-monitor').scaling.x).toBeCloseTo(1.22);
    const surface = mesh(scene, 'design-desk-drawing-surface');
    expect([xyz(surface), surface.rotation.z, surface.material!.name, diffuse(surface)]).toEqual([
      [-5.15, 1.02, 4.2],
      -0.08,
      'design-desk-accent',
      '#B757C7',
    ]);
    expect(scene.getMeshByName('developer-desk-drawing-surface')).toBeNull();

    const table = mesh(scene, 'meeting-table');
    expect(xyz(table)).toEqual([0, 0.9, 4.2]);
    expect(table.getBoundingInfo().boundingBox.extendSize.x).toBeCloseTo(1.6);
    expect(xyz(mesh(scene, 'meeting-table-leg'))).toEqual([0, 0.45, 4.2]);
    expect(scene.getMeshByName('meeting-table-monitor')).toBeNull();
  });

  it('returns disabled markers and hidden labels in workstation order', () => {
    expect(lists.markers.map((m) => [m.name, m.isEnabled(), xyz(m), m.material!.name, diffuse(m)])).toEqual(
      workstations.map((w) => [
        `debug-${w.id}`,
        false,
        [w.interactionPoint.x, 0.03, w.interactionPoint.z],
        `debug-mat-${w.id}`,
        '#D9B45B',
      ]),
    );
    expect(lists.labels.map((l) => [l.dataset.workstationId, l.textContent, l.hidden, l.parentElement])).toEqual(
      workstations.map((w) => [w.id, w.id, true, overlay]),
    );
  });

  it('clicking a leg or the monitor selects its workstation as the desk top does', () => {
    const { scene, camera } = office;
    camera.alpha = Math.PI / 2; // look in from the open +z side
    expect(clickAt(scene, new Vector3(-1.3, 0.1, -3.2))).toBe('developer-desk-leg');
    expect(clickAt(scene, new Vector3(6, 1.6, -3.65))).toBe('content-desk-monitor');
    expect(clickAt(scene, new Vector3(-6.5, 0.98, -3.2))).toBe('research-desk');
    expect(clickAt(scene, new Vector3(0, -0.02, 0))).toBe('floor');
    expect(picked).toEqual(['developer-desk', 'content-desk', 'research-desk']);
  });

  it('glows only the selected workstation, and the layer is off while nothing glows', () => {
    const { scene } = office;
    const layer = workstationGlowLayer(scene)!;
    expect(layer.name).toBe('workstation-selection');
    expect(layer.isEnabled).toBe(false);

    setWorkstationHighlight(scene, 'design-desk');
    const glowing = scene.meshes.filter((m) => layer.hasMesh(m)).map((m) => m.name);
    expect(glowing).toEqual(['design-desk', 'design-desk-leg', 'design-desk-leg', 'design-desk-monitor', 'design-desk-drawing-surface']);
    expect(layer.isEnabled).toBe(true);

    mesh(scene, 'meeting-table-leg').dispose();
    setWorkstationHighlight(scene, 'meeting-table');
    expect(scene.meshes.filter((m) => layer.hasMesh(m)).map((m) => m.name)).toEqual(['meeting-table']);

    for (const none of [null, 'no-such-desk']) {
      setWorkstationHighlight(scene, none);
      expect(scene.meshes.some((m) => layer.hasMesh(m))).toBe(false);
      expect(layer.isEnabled).toBe(false);
    }
  });
});

describe('buildDesk', () => {
  it('builds a run-time desk in its own colour, legs named by offset, no design variant', () => {
    const { scene } = office;
    const studio: WorkstationRecord = {
      id: 'studio',
      name: 'Studio',
      type: 'design',
      position: { x: 0, y: 0, z: 13 },
      interactionPoint: { x: 0, y: 0, z: 11.3 },
      color: '#223344',
    };
    const added: string[] = [];
    const built = buildDesk(scene, studio, overlay, (w) => added.push(w.id));

    const named = scene.meshes.filter((m) => m.name.startsWith('studio'));
    expect(named.map((m) => [m.name, xyz(m as Mesh), m.material!.name])).toEqual([
      ['studio', [0, 0.9 + topLift('studio'), 13], 'studio-desk-mat'],
      ['studio-leg--1.3', [-1.3, 0.45, 13], 'studio-desk-mat'],
      ['studio-leg-1.3', [1.3, 0.45, 13], 'studio-desk-mat'],
      ['studio-monitor', [0, 1.48, 13], 'studio-screen-mat'],
    ]);
    expect(diffuse(mesh(scene, 'studio'))).toBe('#223344');
    expect(mesh(scene, 'studio-monitor').scaling.x).toBe(1);
    expect(built.markers.map((m) => [m.name, m.isEnabled()])).toEqual([['debug-studio', false]]);
    expect(built.labels.map((l) => [l.dataset.workstationId, l.hidden])).toEqual([['studio', true]]);

    setWorkstationHighlight(scene, 'studio');
    expect(workstationGlowLayer(scene)!.hasMesh(mesh(scene, 'studio-leg-1.3'))).toBe(true);
  });

  it('falls back to the shared desk brown when the workstation has no colour', () => {
    const plain = { ...defaultWorkstations()[0], id: 'annex', position: { x: 6, y: 0, z: 13 } };
    buildDesk(office.scene, plain, overlay, () => {});
    expect(diffuse(mesh(office.scene, 'annex'))).toBe('#5C4433');
    expect(mesh(office.scene, 'annex').material).not.toBe(mesh(office.scene, 'research-desk').material);
  });
});
