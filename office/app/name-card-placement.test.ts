// @vitest-environment happy-dom
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { EventBus } from '../core/event-bus';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import { WorkerRegistry } from '../core/roster/worker-registry';
import { Settings } from '../core/settings';
import { onPictureChanged } from '../world/picture-changes';
import { createOfficeScene, type OfficeScene } from '../world/scene-factory';
import { NAME_CARD } from '../world/worker-figure';
import { FigureTags, TAG_HEIGHT } from './figure-tags';
import { officeFigureFactory, type OfficeWorkerRegistry } from './office-figures';
import { headUnder, type Box } from './tag-layout';

const WIDTH = 1280;
const HEIGHT = 720;

let office: OfficeScene;
let workers: OfficeWorkerRegistry;
let tags: FigureTags;

beforeEach(() => {
  localStorage.clear();
  office = createOfficeScene(new NullEngine({ renderWidth: WIDTH, renderHeight: HEIGHT, textureSize: 256, deterministicLockstep: false, lockstepMaxSteps: 1 }));
  workers = new WorkerRegistry({
    definitions: builtinWorkerDefinitions(),
    bus: new EventBus(),
    figures: officeFigureFactory(office.scene),
    settings: new Settings(localStorage),
  });
  const overlay = document.createElement('div');
  tags = new FigureTags({ scene: office.scene, overlay, workers: () => workers.getAll() });
  tags.setDebugMode(true);
  // What the debug view does once a figure's card is drawn (the card's 2D canvas does not exist here).
  for (const { figure } of workers.getAll()) figure.labelPlane.setEnabled(true);
});
afterEach(() => {
  tags.dispose();
  office.engine.dispose();
});

const frame = () => office.scene.render();

function onScreen(point: Vector3) {
  const viewport = office.scene.activeCamera!.viewport.toGlobal(WIDTH, HEIGHT);
  return Vector3.Project(point, Matrix.Identity(), office.scene.getTransformMatrix(), viewport);
}

/** Each figure's card as drawn: its plane's corners, where the frame put them, projected. */
function cardsAsDrawn(): { name: string; box: Box }[] {
  return workers.getAll().map(({ record, figure }) => {
    const plane = figure.labelPlane;
    plane.computeWorldMatrix(true);
    const corners = plane.getBoundingInfo().boundingBox.vectorsWorld.map(onScreen);
    const xs = corners.map((c) => c.x);
    const ys = corners.map((c) => c.y);
    return { name: record.name, box: { left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys) } };
  });
}

function heads(): { name: string; box: Box }[] {
  return workers.getAll().map(({ record, figure }) => {
    const p = figure.root.position;
    const at = onScreen(new Vector3(p.x, p.y + TAG_HEIGHT, p.z));
    return { name: record.name, box: headUnder(at.x, at.y) };
  });
}

const crosses = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

function expectNoCardOverAnotherCardOrHead() {
  const cards = cardsAsDrawn();
  const headBoxes = heads();
  for (const card of cards) {
    for (const other of cards) if (other !== card) expect(crosses(card.box, other.box), `${card.name}'s card over ${other.name}'s`).toBe(false);
    for (const head of headBoxes) if (head.name !== card.name) expect(crosses(card.box, head.box), `${card.name}'s card over ${head.name}'s head`).toBe(false);
  }
}

describe('name cards in the debug view', () => {
  it.each([
    ['the office as it opens, Miles just behind Alex', () => {}],
    ['the camera turned and lowered', () => {
      office.camera.alpha += 0.5;
      office.camera.beta -= 0.25;
    }],
    ['three figures standing one behind the other', () => {
      workers.getById('sam')!.figure.setPosition({ x: -2.8, y: 1, z: 2.6 });
      workers.getById('lena')!.figure.setPosition({ x: -3.2, y: 1, z: 4 });
    }],
    ['turned figures, and an enlarged one between two others', () => {
      for (const id of ['maya', 'alex', 'sam']) workers.getById(id)!.figure.root.rotation.y = 1.2;
      workers.getById('maya')!.figure.root.scaling.setAll(1.6);
      workers.getById('maya')!.figure.setPosition({ x: -1.5, y: 1, z: 2.4 });
    }],
    ['an enlarged figure whose wider card reaches over its neighbour\'s', () => workers.getById('maya')!.figure.root.scaling.setAll(1.6)],
  ])('%s: no card covers another card or another worker\'s head', (_label, arrange) => {
    frame();
    arrange();
    frame();
    expectNoCardOverAnotherCardOrHead();
  });

  it('leaves a card over its own head when nothing is in the way, and puts a moved card back once clear', () => {
    frame();
    const vera = workers.getById('vera')!.figure;
    const miles = workers.getById('miles')!.figure;
    expect(miles.labelPlane.position.asArray()).not.toEqual([0, NAME_CARD.restHeight, 0]); // just behind Alex
    miles.setPosition({ x: 0, y: 1, z: 9 });
    vera.setPosition({ x: 9, y: 1, z: 9 });
    frame();
    expect(vera.labelPlane.position.asArray()).toEqual([0, NAME_CARD.restHeight, 0]);
    expect(miles.labelPlane.position.asArray()).toEqual([0, NAME_CARD.restHeight, 0]);
  });

  it('asks for no frame of its own: a still office stays still', () => {
    let asked = 0;
    onPictureChanged(office.scene, () => asked++);
    frame();
    const placed = cardsAsDrawn();
    frame();
    frame();
    expect(asked).toBe(0);
    expect(cardsAsDrawn()).toEqual(placed);
  });
});
