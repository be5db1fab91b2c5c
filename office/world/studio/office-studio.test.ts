// @vitest-environment happy-dom
import { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import type { GizmoManager } from '@babylonjs/core/Gizmos/gizmoManager';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import { describe, expect, it } from 'vitest';
import { makeGlb } from '../../../tests/support/make-glb.mjs';
import { MemoryStore, Settings } from '../../core/settings';
import type { ModelStore } from '../../core/studio/model-store';
import { nullOffice } from '../../test-support/null-office';
import { readNode } from './node-transform';
import { OfficeStudio } from './office-studio';
import { PIVOT_HANDLE_NAME } from './pivot-handle';

const noModels: ModelStore = { put: async () => {}, get: async () => undefined, delete: async () => {}, keys: async () => [] };

/** The office in a null engine with the studio open on it. */
function openStudio() {
  const settings = new Settings(new MemoryStore());
  const { engine, scene, workers, workstations } = nullOffice(settings);
  const camera = new ArcRotateCamera('office-camera', -Math.PI / 2, 1.05, 21, Vector3.Zero(), scene);
  const toasts: string[] = [];
  const studio = new OfficeStudio({
    scene,
    engine,
    camera,
    canvas: document.createElement('canvas'),
    settings,
    models: noModels,
    workers,
    workstations,
    notify: (message) => toasts.push(message),
    requestRender: () => {},
    debugView: { enabled: () => false, apply: () => {} },
    setTimer: () => 0,
    clearTimer: () => {},
  });
  studio.open();
  const gizmos = (studio as unknown as { gizmos: GizmoManager }).gizmos;
  const handle = scene.getTransformNodeByName(PIVOT_HANDLE_NAME)!;
  /** A drag of the move gizmo as Babylon reports it: start, the handle moved, end. */
  const drag = (by: Vector3) => {
    const move = gizmos.gizmos.positionGizmo!;
    move.onDragStartObservable.notifyObservers({} as never);
    handle.position.addInPlace(by);
    move.onDragObservable.notifyObservers({} as never);
    move.onDragEndObservable.notifyObservers({} as never);
  };
  return { scene, studio, workers, workstations, toasts, gizmos, handle, drag };
}

describe('the office studio', () => {
  it.each<[string, string, (o: ReturnType<typeof openStudio>) => TransformNode, [number, number, number]]>([
    ['a worker to its start, not the origin', 'worker:alex', (o) => o.workers.getById('alex')!.figure.root, [-3, 1, 1.2]],
    ['a room piece to where the room was built', 'surface:back-wall', (o) => o.scene.getMeshByName('back-wall')!, [NaN, NaN, NaN]],
    ['a library object to the origin', 'asset:', (o) => o.scene.transformNodes.find((n) => n.name.startsWith('studio-asset-'))!, [0, 0, 0]],
  ])('reset puts %s, and an undo takes the reset back', (_, id, nodeOf, expected) => {
    const o = openStudio();
    if (id === 'asset:') o.studio.place('plant', new Vector3(2, 0, 2));
    else o.studio.select(id);
    const node = nodeOf(o);
    const built = readNode(node).position;
    o.drag(new Vector3(1.5, 0, -1));
    const moved = readNode(node).position;
    expect(moved[0]).toBeCloseTo(built[0] + 1.5, 9);

    o.studio.resetSelection();
    expect(o.toasts.at(-1)).toBe('Selected object transform reset');
    const want = Number.isNaN(expected[0]) ? built : expected;
    readNode(node).position.forEach((v, i) => expect(v).toBeCloseTo(want[i], 9));
    o.studio.undo();
    // Room pieces are part of the room: their edits are not in the history.
    if (id.startsWith('surface:')) expect(o.studio.debugState().history.undo).toEqual([]);
    else readNode(node).position.forEach((v, i) => expect(v).toBeCloseTo(moved[i], 9));
  });

  it('moves a desk without its interaction point, edits the point on its own, and undoes each in turn', () => {
    const o = openStudio();
    o.studio.select('station:developer-desk');
    const group = o.scene.getTransformNodeByName('studio-root-developer-desk')!;
    const marker = o.scene.getMeshByName('debug-developer-desk')!;
    const markerAt = marker.position.clone();
    o.drag(new Vector3(2, 0, 0));
    expect(marker.position.equals(markerAt)).toBe(true);

    o.studio.toggleInteraction();
    // The tool changes; the gizmos stay on the point being edited.
    o.studio.setMode('rotate');
    o.studio.setMode('move');
    expect(o.gizmos.attachedNode).toBe(o.handle);
    const groupAt = group.position.clone();
    o.drag(new Vector3(0, 0, 1));
    expect(marker.position.z).toBeCloseTo(markerAt.z + 1, 9);
    expect(group.position.equals(groupAt)).toBe(true);
    expect(o.studio.debugState().history.undo.map((c) => c.kind)).toEqual(['move', 'interaction']);

    o.studio.undo();
    expect(marker.position.z).toBeCloseTo(markerAt.z, 9);
    o.studio.undo();
    expect(group.position.x).toBeCloseTo(groupAt.x - 2, 9);
    // The spot workers walk to changes only with a save.
    expect(o.workstations.getById('developer-desk')!.interactionPoint.z).toBeCloseTo(markerAt.z, 9);
  });

  it('resets the desk, not its interaction point, while the point is being edited', () => {
    const o = openStudio();
    o.studio.select('station:developer-desk');
    const group = o.scene.getTransformNodeByName('studio-root-developer-desk')!;
    const built = group.position.clone();
    const marker = o.scene.getMeshByName('debug-developer-desk')!;
    o.drag(new Vector3(2, 0, 0));
    o.studio.toggleInteraction();
    o.drag(new Vector3(0, 0, 1));
    const markerAt = marker.position.clone();
    o.studio.resetSelection();
    expect(group.position.equals(built)).toBe(true);
    expect(marker.position.equals(markerAt)).toBe(true);
    expect(o.gizmos.attachedNode).toBe(o.handle);
  });

  it('leaves a model imported while the studio closed unselected, without gizmos or outline', async () => {
    const o = openStudio();
    let read!: (bytes: ArrayBuffer) => void;
    const importing = o.studio.importModel({ name: 'crate.glb', size: 2048, read: () => new Promise((done) => (read = done)) });
    o.studio.close();
    read(makeGlb({ bytes: 2048 }).slice().buffer);
    await importing;
    expect(o.toasts.at(-1)).toBe('crate.glb imported with materials and textures');
    expect(o.studio.debugState().selection).toBe('');
    expect(o.gizmos.attachedNode).toBeNull();
    expect(o.scene.effectLayers.find((l) => l.name === 'office-studio-selection')!.isEnabled).toBe(false);
  });

  it.each<[string, string | undefined, string]>([
    ['nothing selected', undefined, 'Select an asset before pressing Delete'],
    ['a worker', 'worker:maya', 'Agents, workstations, floors, and walls are protected office objects'],
    ['a desk', 'station:research-desk', 'Agents, workstations, floors, and walls are protected office objects'],
    ['the floor', 'surface:floor', 'Agents, workstations, floors, and walls are protected office objects'],
  ])('refuses to delete %s', (_, id, message) => {
    const o = openStudio();
    if (id) o.studio.select(id);
    o.studio.deleteSelection();
    expect(o.toasts.at(-1)).toBe(message);
    expect(o.studio.debugState().history.undo).toEqual([]);
  });

  it('deletes a placed object, brings it back with undo and takes it away again with redo', () => {
    const o = openStudio();
    o.studio.place('lamp');
    const id = o.studio.debugState().selection;
    const count = () => o.studio.model().objects.filter((c) => c.targetId === id).length;
    o.studio.deleteSelection();
    expect(o.toasts.at(-1)).toBe('Selected Studio asset deleted');
    expect(o.studio.model().inspector.detail).toBe('The asset was removed from the office.');
    expect(count()).toBe(0);
    o.studio.undo();
    expect(count()).toBe(1);
    o.studio.redo();
    expect(count()).toBe(0);
    expect(o.studio.debugState().selection).toBe('');
  });
});
