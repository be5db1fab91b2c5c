// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Settings } from '../core/settings';
import { WorkstationRegistry } from '../core/workstations/workstation-registry';
import { crosses, labelledOffice, type LabelledOffice, type NamedBox } from '../test-support/labelled-office';
import { registerLabelProjection, type PlacedLabel } from './label-projection';

/** A desk label with the size the stylesheet gives it (9 px monospace and padding), counting how often it is measured. */
interface FakeLabel extends PlacedLabel {
  measured: number;
}
function deskLabel(text: string): FakeLabel {
  return {
    style: { transform: '' },
    hidden: false,
    textContent: text,
    measured: 0,
    get offsetWidth() {
      this.measured++;
      return 5.42 * text.length + 12;
    },
    offsetHeight: 17.7,
  };
}

let office: LabelledOffice;
let workstations: WorkstationRegistry;
let labels: FakeLabel[];
beforeEach(() => {
  office = labelledOffice();
  workstations = new WorkstationRegistry({ settings: new Settings(localStorage) });
  labels = workstations.getAll().map((w) => deskLabel(w.id));
  // Made after the workers' tags and cards, as in the office: the desk labels go around them.
  registerLabelProjection(office.scene, () => workstations.getAll(), labels, office.tags);
});
afterEach(() => office.dispose());

const frame = () => office.scene.render();

/** Where a label is on the page: the sum of its translations, its size as measured. */
function placed(label: FakeLabel): NamedBox {
  const steps = [...label.style.transform.matchAll(/translate\(([-\d.]+)px, ([-\d.]+)px\)/g)];
  const left = steps.reduce((x, step) => x + Number(step[1]), 0);
  const top = steps.reduce((y, step) => y + Number(step[2]), 0);
  return { name: label.textContent!, box: { left, top, right: left + 5.42 * label.textContent!.length + 12, bottom: top + 17.7 } };
}

describe('desk labels in the debug view', () => {
  it.each([
    ['the office as it opens', () => {}],
    ['the camera turned and closer', () => {
      office.camera.alpha += 0.4;
      office.camera.radius -= 5;
    }],
    ['a worker standing where a desk label hangs', () => office.workers.getById('sam')!.figure.setPosition({ x: 0, y: 0, z: -3.7 })],
    ['a worker in front of a desk, its card over the desk label', () => office.workers.getById('maya')!.figure.setPosition({ x: -5.6, y: 1, z: -7 })],
    ['two desks side by side', () => {
      workstations.add({ ...workstations.getById('research-desk')!, id: 'research-annex', position: { x: -5.2, y: 0, z: -3.5 } });
      labels.push(deskLabel('research-annex'));
    }],
  ])('%s: no desk label covers a head, a name card or another desk label', (_label, arrange) => {
    frame();
    arrange();
    frame();
    const called = (what: string) => ({ name, box }: NamedBox) => ({ name: `${name}'s ${what}`, box });
    const obstacles = [...office.heads().map(called('head')), ...office.cardsAsDrawn().map(called('card'))];
    const desks = labels.map(placed);
    for (const desk of desks) {
      for (const thing of obstacles) expect(crosses(desk.box, thing.box), `${desk.name} over ${thing.name}`).toBe(false);
      for (const other of desks) if (other !== desk) expect(crosses(desk.box, other.box), `${desk.name} over ${other.name}`).toBe(false);
    }
  });

  it('measures a shown label once, and a hidden one never, hanging it straight over its desk', () => {
    labels[0].hidden = true;
    frame();
    frame();
    frame();
    expect(labels.map((l) => l.measured)).toEqual([0, ...labels.slice(1).map(() => 1)]);
    expect(labels[0].style.transform).toMatch(/^translate\([-\d.]+px, [-\d.]+px\)$/);
  });
});
