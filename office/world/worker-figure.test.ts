// @vitest-environment happy-dom
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import type { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import type { Texture } from '@babylonjs/core/Materials/Textures/texture';
import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_FACE_APPEARANCE } from '../core/types';
import { createOfficeScene, type OfficeScene } from './scene-factory';
import { WorkerFigure } from './worker-figure';

// A 1 × 1 transparent PNG, so the face image loads without any network.
const FACE_URL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

let office: OfficeScene;
let events: string[];
let figure: WorkerFigure;

beforeEach(() => {
  office = createOfficeScene(new NullEngine({ renderWidth: 1280, renderHeight: 720, textureSize: 512, deterministicLockstep: false, lockstepMaxSteps: 1 }));
  events = [];
  figure = new WorkerFigure({
    scene: office.scene,
    displayName: 'Alex',
    subtitle: 'Development Lane',
    color: '#6C8CFF',
    onPick: () => events.push('pick'),
    onHover: (hovered) => events.push(hovered ? 'over' : 'out'),
  });
  figure.setPosition({ x: -3, y: 1, z: 1.2 });
});
afterEach(() => office.engine.dispose());

const card = async () => (await figure.nameCard()).lines;
const line = (block: { text: string; color: string }) => [block.text, block.color];
const until = async (check: () => boolean) => {
  for (let i = 0; i < 50 && !check(); i++) await new Promise((resolve) => setTimeout(resolve, 10));
  return check();
};

function screenPoint(scene: Scene, point: Vector3) {
  const engine = scene.getEngine();
  // What a rendered frame would do first (the card cannot be drawn without a 2D canvas here).
  for (const mesh of scene.meshes) mesh.computeWorldMatrix(true);
  scene.updateTransformMatrix(true);
  const vp = scene.activeCamera!.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
  return Vector3.Project(point, Matrix.Identity(), scene.getTransformMatrix(), vp);
}

describe('WorkerFigure', () => {
  it('hangs every named part under one root, at the stated offsets', () => {
    const { scene } = office;
    const parts = [
      ['worker-visual-Alex', [0, 1, 0]],
      ['worker-face-Alex', [0, 1.3, -0.56]],
      ['worker-label-Alex', [0, 3.05, 0]],
      ['work-pulse-Alex', [0.7, 2.1, 0]],
    ] as const;
    for (const [name, offset] of parts) {
      const mesh = scene.getMeshByName(name)!;
      expect(mesh.parent, name).toBe(figure.root);
      expect(mesh.position.asArray(), name).toEqual(offset);
    }
    expect(figure.root.name).toBe('worker-root-Alex');
    expect(figure.root.position.asArray()).toEqual([-3, 1, 1.2]);

    figure.root.scaling.setAll(2);
    figure.root.computeWorldMatrix(true);
    const body = figure.body;
    body.computeWorldMatrix(true);
    body.refreshBoundingInfo();
    expect(body.getBoundingInfo().boundingBox.minimumWorld.y).toBeCloseTo(1, 5);
    expect(body.getBoundingInfo().boundingBox.maximumWorld.y).toBeCloseTo(5, 5);

    const material = body.material as StandardMaterial;
    expect([material.name, material.diffuseColor.toHexString(), material.roughness]).toEqual(['worker-material-Alex', '#6C8CFF', 0.72]);
    expect(figure.workPulse.material).toBe(material);
  });

  it('starts with the card hidden, no pulse, no face and the glow layer off', async () => {
    expect(figure.labelPlane.isEnabled()).toBe(false);
    expect(figure.labelPlane.billboardMode).toBe(Mesh.BILLBOARDMODE_ALL);
    expect(figure.labelPlane.isPickable).toBe(false);
    expect(figure.workPulse.isEnabled()).toBe(false);
    expect(figure.face.plane.isVisible).toBe(false);
    expect(figure.face.plane.isPickable).toBe(false);
    expect(figure.face.plane.renderingGroupId).toBeGreaterThan(0);
    expect(figure.glow.layer.name).toBe('highlight-Alex');
    expect(figure.glow.layer.isEnabled).toBe(false);
    expect(figure.labelPlane.material).toBeNull(); // the card is made at its first showing
    const lines = await card();
    expect([line(lines.title), line(lines.subtitle), line(lines.status), line(lines.task)]).toEqual([
      ['Alex', '#2B2B2B'],
      ['Development Lane', '#776E66'],
      ['● Idle', '#8DE0CC'],
      ['', '#654327'],
    ]);
    expect(lines.title.fontWeight).toBe('700');
  });

  it('a card made late shows the name, status and task set before it existed', async () => {
    figure.setDisplayName('Alexandra');
    figure.updateStatus('waiting');
    figure.setTask('Refactor the payment module for tests');
    const lines = await card();
    expect([lines.title.text, line(lines.status), lines.task.text]).toEqual(['Alexandra', ['● Waiting', '#B8792F'], 'Refactor the payment module ']);
  });

  it.each([
    ['idle', '● Idle', '#776E66', false],
    ['walking', '● Walking', '#6C83D9', false],
    ['working', '● Working', '#3F8067', true],
    ['waiting', '● Waiting', '#B8792F', false],
    ['completed', '● Task complete', '#3F8067', true],
  ] as const)('shows status %s as %s in %s, pulse %s', async (status, text, color, pulse) => {
    const lines = await card();
    figure.updateStatus('working'); // from a state with the pulse on
    figure.updateStatus(status);
    await Promise.resolve();
    expect(line(lines.status)).toEqual([text, color]);
    expect(figure.workPulse.isEnabled()).toBe(pulse);
  });

  it('cuts the task line to 28 characters and clears it with nothing', async () => {
    const lines = await card();
    figure.setTask('Refactor the payment module for tests');
    await Promise.resolve();
    expect(lines.task.text).toBe('Refactor the payment module ');
    figure.setTask(null);
    figure.setDisplayName('Alexandra');
    await Promise.resolve();
    expect([lines.task.text, lines.title.text]).toEqual(['', 'Alexandra']);
  });

  it('glows only the body while selected, and switches its layer off again', () => {
    const layer = figure.glow.layer;
    figure.setSelected(true);
    expect(layer.isEnabled).toBe(true);
    expect(office.scene.meshes.filter((m) => layer.hasMesh(m)).map((m) => m.name)).toEqual(['worker-visual-Alex']);
    figure.setSelected(false);
    expect(layer.isEnabled).toBe(false);
    expect(layer.hasMesh(figure.body)).toBe(false);
  });

  it('the debug view shows the name card once it is drawn, and hides it', async () => {
    figure.setDebugMode(true);
    expect(figure.labelPlane.isEnabled()).toBe(false); // no blank plane while the card is made
    expect(await until(() => figure.labelPlane.isEnabled())).toBe(true);
    expect(figure.labelPlane.material?.name).toContain('AdvancedDynamicTexture');
    figure.setDebugMode(false);
    expect(figure.labelPlane.isEnabled()).toBe(false);
  });

  it('a debug view switched off before the card was made leaves the plane hidden', async () => {
    figure.setDebugMode(true);
    figure.setDebugMode(false);
    await figure.nameCard();
    await Promise.resolve();
    expect(figure.labelPlane.isEnabled()).toBe(false);
  });

  it('reports clicks and pointer over and out through the scene pointer handling', () => {
    const { scene } = office;
    const onBody = screenPoint(scene, new Vector3(-3, 2, 1.2));
    const pick = scene.pick(onBody.x, onBody.y);
    expect(pick.pickedMesh).toBe(figure.body);
    scene.simulatePointerMove(pick);
    scene.simulatePointerDown(pick);
    scene.simulatePointerUp(pick);
    const away = screenPoint(scene, new Vector3(6, 0, 0));
    scene.simulatePointerMove(scene.pick(away.x, away.y));
    expect(events).toEqual(['over', 'pick', 'out']);
  });

  it('shows a face image once loaded and places it by the appearance', async () => {
    const face = figure.face;
    figure.setFaceOverlayTransform({ ...DEFAULT_FACE_APPEARANCE, faceFlipX: true }); // no image: flip not kept
    figure.setFaceOverlay(FACE_URL);
    expect(await until(() => face.plane.isVisible)).toBe(true);
    const texture = face.material.diffuseTexture as Texture;
    expect([texture.uScale, texture.uOffset]).toEqual([1, 0]);
    expect([texture.wrapU, texture.wrapV]).toEqual([0, 0]); // clamp
    expect(texture.hasAlpha).toBe(true);

    figure.setFaceOverlayTransform({
      faceScale: 1.5,
      faceOffsetX: 0.1,
      faceOffsetY: -0.2,
      faceOffsetZ: 0.05,
      faceRotationX: 90,
      faceRotationY: 0,
      faceRotationZ: -45,
      faceFlipX: true,
      faceFlipY: false,
    });
    expect(face.plane.rotation.x).toBeCloseTo(Math.PI / 2);
    expect(face.plane.rotation.z).toBeCloseTo(-Math.PI / 4);
    expect(face.plane.scaling.asArray()).toEqual([1.5, 1.5, 1.5]);
    expect(face.plane.position.x).toBeCloseTo(0.1);
    expect(face.plane.position.y).toBeCloseTo(1.1);
    expect(face.plane.position.z).toBeCloseTo(-0.51);
    expect([texture.uScale, texture.uOffset, texture.vScale, texture.vOffset]).toEqual([-1, 1, 1, 0]);

    figure.setFaceOverlay(null);
    expect(face.plane.isVisible).toBe(false);
    expect(face.material.diffuseTexture).toBeNull();
    expect(texture.getInternalTexture()).toBeNull(); // released
  });

  it('keeps the face hidden when the image is removed before it finished loading', async () => {
    figure.setFaceOverlay(FACE_URL);
    figure.setFaceOverlay(null);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(figure.face.plane.isVisible).toBe(false);
  });

  it('dispose releases the figure, its materials, card texture and glow layer', async () => {
    const { scene } = office;
    const made = await figure.nameCard();
    figure.dispose();
    await Promise.resolve();
    expect(scene.meshes.filter((m) => m.name.endsWith('-Alex'))).toEqual([]);
    expect(scene.transformNodes.filter((n) => n.name.endsWith('-Alex'))).toEqual([]);
    expect(scene.materials.filter((m) => m.name.endsWith('-Alex'))).toEqual([]);
    expect(scene.effectLayers).toEqual([]);
    expect(scene.textures.includes(made.texture)).toBe(false);
  });
});
