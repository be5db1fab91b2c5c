// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { onPictureChanged } from '../world/picture-changes';
import { NAME_CARD } from '../world/worker-figure';
import { crosses, labelledOffice, type LabelledOffice } from '../test-support/labelled-office';

let office: LabelledOffice;
beforeEach(() => {
  office = labelledOffice();
});
afterEach(() => office.dispose());

const frame = () => office.scene.render();
const figure = (id: string) => office.workers.getById(id)!.figure;

function expectNoCardOverAnotherCardOrHead() {
  const cards = office.cardsAsDrawn();
  const heads = office.heads();
  for (const card of cards) {
    for (const other of cards) if (other !== card) expect(crosses(card.box, other.box), `${card.name}'s card over ${other.name}'s`).toBe(false);
    for (const head of heads) if (head.name !== card.name) expect(crosses(card.box, head.box), `${card.name}'s card over ${head.name}'s head`).toBe(false);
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
      figure('sam').setPosition({ x: -2.8, y: 1, z: 2.6 });
      figure('lena').setPosition({ x: -3.2, y: 1, z: 4 });
    }],
    ['turned figures, and an enlarged one between two others', () => {
      for (const id of ['maya', 'alex', 'sam']) figure(id).root.rotation.y = 1.2;
      figure('maya').root.scaling.setAll(1.6);
      figure('maya').setPosition({ x: -1.5, y: 1, z: 2.4 });
    }],
    ['an enlarged figure whose wider card reaches over its neighbour\'s', () => figure('maya').root.scaling.setAll(1.6)],
  ])('%s: no card covers another card or another worker\'s head', (_label, arrange) => {
    frame();
    arrange();
    frame();
    expectNoCardOverAnotherCardOrHead();
  });

  it('leaves a card over its own head when nothing is in the way, and puts a moved card back once clear', () => {
    frame();
    const rest = [0, NAME_CARD.restHeight, 0];
    expect(figure('miles').labelPlane.position.asArray()).not.toEqual(rest); // just behind Alex
    figure('miles').setPosition({ x: 0, y: 1, z: 9 });
    figure('vera').setPosition({ x: 9, y: 1, z: 9 });
    frame();
    expect(figure('vera').labelPlane.position.asArray()).toEqual(rest);
    expect(figure('miles').labelPlane.position.asArray()).toEqual(rest);
  });

  it('asks for no frame of its own: a still office stays still', () => {
    let asked = 0;
    onPictureChanged(office.scene, () => asked++);
    frame();
    const placed = office.cardsAsDrawn();
    frame();
    frame();
    expect(asked).toBe(0);
    expect(office.cardsAsDrawn()).toEqual(placed);
  });
});
