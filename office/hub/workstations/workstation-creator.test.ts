// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { WorkstationRecord } from '../../core/types';
import { Settings } from '../../core/settings';
import { WorkstationRegistry } from '../../core/workstations/workstation-registry';
import { nextWorkstationPosition } from '../../core/workstations/workstation-placement';
import { fakeCampaignCompanion } from '../../test-support/fake-campaign-companion';
import { panelFixture } from '../../test-support/panel-fixture';
import type { OfficeHub } from '../office-hub';
import { normaliseHandle } from './workstation-setup';

beforeEach(() => localStorage.clear());

function creatorFixture(options: { refuse?: string } = {}) {
  const created: WorkstationRecord[] = [];
  const f = panelFixture({
    hub: {
      api: fakeCampaignCompanion().api,
      poll: { setTimer: () => 0, clearTimer: () => {} },
      createWorkstation: (record) => {
        if (options.refuse) throw new Error(options.refuse);
        created.push(record);
        f.workstations.add(record);
      },
    },
  });
  const hub = f.panel.hub as OfficeHub;
  const field = (name: string) => f.$<HTMLInputElement>(`[data-workstation-form] [name="${name}"]`)!;
  const type = (name: string, value: string) => {
    const input = field(name);
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  /** The card loads the dialog before it shows it. */
  const addWorkstation = async () => {
    f.click('[data-action="add-workstation"]');
    await vi.waitFor(() => expect(f.$('[data-workstation-creator]')).not.toBeNull());
  };
  const open = async () => {
    f.click('[data-hub-tab="workstations"]');
    await addWorkstation();
  };
  const setup = () => hub.workstationCreator!.setup!;
  const step = () => Number(f.$('[data-step-body]')!.getAttribute('data-step-body'));
  /** Through every step with valid values, up to the tested review. */
  const fillAll = (values: { name: string; handle: string; purpose?: string; worker?: string; color?: string }) => {
    f.click('[data-action="workstation-next"]');
    type('name', values.name);
    type('handle', values.handle);
    type('purpose', values.purpose ?? 'Builds things');
    f.click('[data-action="workstation-next"]');
    if (values.color) type('color', values.color);
    if (values.worker) {
      const select = f.$<HTMLSelectElement>('[data-workstation-form] [name="assignedWorkerId"]')!;
      select.value = values.worker;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }
    f.click('[data-action="workstation-next"]');
    f.click('[data-action="workstation-test"]');
  };
  return { ...f, hub, created, field, type, open, addWorkstation, setup, step, fillAll };
}

describe('workstation creator', () => {
  it.each([
    ['Product Engineering Desk!', 'product-engineering-desk-'],
    ['  Ops   --  Bay ', 'ops-bay'],
    ['ÜBER_desk', '-ber-desk'],
    ['a'.repeat(40), 'a'.repeat(30)],
  ])('keeps the stable id %j as %j', (typed, id) => {
    expect(normaliseHandle(typed.trim())).toBe(id);
  });

  it('places added workstations three to a row after the seven defaults', async () => {
    expect([7, 8, 9].map(nextWorkstationPosition)).toEqual([
      { position: { x: 0, y: 0, z: 13 }, interactionPoint: { x: 0, y: 0, z: 11.3 } },
      { position: { x: 6, y: 0, z: 13 }, interactionPoint: { x: 6, y: 0, z: 11.3 } },
      { position: { x: -6, y: 0, z: 16 }, interactionPoint: { x: -6, y: 0, z: 14.3 } },
    ]);
  });

  it('goes straight to Identity from a template card; Next on the first step keeps Development', async () => {
    const f = creatorFixture();
    await f.open();
    expect(f.step()).toBe(0);
    expect(f.$<HTMLButtonElement>('[data-action="workstation-back"]')!.disabled).toBe(true);
    f.click('[data-workstation-template="meeting"]');
    expect(f.step()).toBe(1);
    expect(f.setup().templateId).toBe('meeting');

    f.click('[data-action="workstation-back"]');
    f.click('[data-action="workstation-close"]');
    await f.open();
    f.click('[data-action="workstation-next"]');
    expect(f.setup().templateId).toBe('development');
  });

  it('blocks Next while a required field is empty, and Back keeps what was typed', async () => {
    const f = creatorFixture();
    await f.open();
    f.click('[data-action="workstation-next"]');
    f.type('name', 'Ops Bay');
    f.click('[data-action="workstation-next"]');
    expect(f.step()).toBe(1); // the id and purpose are missing
    f.type('handle', 'Ops Bay');
    f.type('purpose', 'Runs the office');
    f.click('[data-action="workstation-next"]');
    expect(f.step()).toBe(2);
    f.click('[data-action="workstation-back"]');
    expect(f.field('handle')!.value).toBe('ops-bay');
    expect(f.field('name')!.value).toBe('Ops Bay');
  });

  it.each(['name', 'handle', 'purpose'])('takes a %s of blanks for a missing field: Next stays on Identity', async (blank) => {
    const f = creatorFixture();
    await f.open();
    f.click('[data-action="workstation-next"]');
    const values: Record<string, string> = { name: 'Ops Bay', handle: 'ops-bay', purpose: 'Runs the office', [blank]: '   ' };
    for (const [name, value] of Object.entries(values)) f.type(name, value);
    f.click('[data-action="workstation-next"]');
    expect(f.step()).toBe(1);
    expect(f.field(blank).validity.valueMissing).toBe(true);
  });

  it('a workstation it made comes back after a restart, with those added after it', async () => {
    const f = creatorFixture();
    await f.open();
    f.fillAll({ name: 'Ops Bay', handle: 'Ops Bay', color: '#336699' });
    f.click('[data-action="workstation-create"]');
    await f.addWorkstation();
    f.click('[data-workstation-template="meeting"]');
    f.type('name', 'Annex');
    f.type('handle', 'annex');
    f.type('purpose', 'Stand-ups');
    f.click('[data-action="workstation-next"]');
    f.click('[data-action="workstation-next"]');
    f.click('[data-action="workstation-test"]');
    f.click('[data-action="workstation-create"]');
    const restarted = new WorkstationRegistry({ settings: new Settings(localStorage) });
    expect(restarted.getAll().slice(7)).toEqual([...f.created]);
    expect(restarted.getAll().slice(7).map((w) => [w.id, w.type, w.templateId, w.color])).toEqual([
      ['ops-bay', 'development', 'development', '#336699'],
      ['annex', 'meeting', 'meeting', '#5c4433'],
    ]);
  });

  it.each([
    ['its close button', '[data-action="workstation-close"]', true],
    ['the dark area around it', '[data-workstation-creator]', true],
    ['a click inside the dialog', '.workstation-creator h2', false],
  ])('closes on %s, giving up its picture', async (_label, selector, closes) => {
    const f = creatorFixture();
    await f.open();
    f.click(selector);
    expect(f.$('[data-workstation-creator]') === null).toBe(closes);
    expect(f.hub.workstationCreator!.isOpen).toBe(!closes);
    expect(f.previews.live).toBe(closes ? 0 : 1);
  });

  it('typing changes neither the picture nor its captions; the next render shows the name', async () => {
    const f = creatorFixture();
    await f.open();
    f.click('[data-action="workstation-next"]');
    const built = f.previews.built;
    expect(f.$('[data-preview-name]')!.textContent).toBe('Development Desk');
    f.type('name', 'Ops Bay');
    f.type('handle', 'ops-bay');
    f.type('purpose', 'Runs the office');
    expect(f.setup().name).toBe('Ops Bay');
    expect(f.$('[data-preview-name]')!.textContent).toBe('Development Desk');
    expect(f.previews.built).toBe(built);
    f.click('[data-action="workstation-next"]');
    expect(f.$('[data-preview-name]')!.textContent).toBe('Ops Bay');
    expect(f.previews).toMatchObject({ built: built + 1, live: 1 });
  });

  it('creates only after the test, hands the record over, shows the Workstations tab and says so', async () => {
    const f = creatorFixture();
    await f.open();
    f.fillAll({ name: 'Ops Bay', handle: 'Ops Bay', purpose: 'Runs the office', worker: 'miles', color: '#336699' });
    expect(f.toasts()).toContain('Workstation placement is available');
    expect(f.$('[data-review="employee"]')!.textContent).toBe('@miles');
    f.click('[data-action="workstation-create"]');
    expect(f.created).toEqual([
      {
        id: 'ops-bay',
        name: 'Ops Bay',
        type: 'development',
        purpose: 'Runs the office',
        color: '#336699',
        templateId: 'development',
        assignedWorkerId: 'miles',
        position: { x: 0, y: 0, z: 13 },
        interactionPoint: { x: 0, y: 0, z: 11.3 },
      },
    ]);
    expect(f.$('[data-workstation-creator]')).toBeNull();
    expect(f.hub.state.officeTab).toBe('workstations');
    expect(f.$('[data-hub-workstations] [data-workstation-id="ops-bay"]')!.textContent).toContain('@miles');
    expect(f.toasts()).toContain('Ops Bay added to the office');
  });

  it('Test placement checks the id: one already in the office fails the test and the creation', async () => {
    const f = creatorFixture();
    await f.open();
    f.fillAll({ name: 'Second research', handle: 'Research-Desk' });
    expect(f.toasts()).toContain('That workstation ID already exists');
    expect(f.setup().tested).toBe(false);
    expect(f.$<HTMLButtonElement>('[data-action="workstation-create"]')!.disabled).toBe(true);
    expect(f.created).toEqual([]);
  });

  it('refuses an id taken after the test passed, at creation, back on Identity with the values kept', async () => {
    const f = creatorFixture();
    await f.open();
    f.fillAll({ name: 'Second research', handle: 'late-desk' });
    expect(f.setup().tested).toBe(true);
    // Taken meanwhile (a command plan, another page).
    f.workstations.add({ ...f.workstations.getAll()[0], id: 'late-desk', name: 'Late', position: { x: 30, y: 0, z: 30 } });
    f.click('[data-action="workstation-create"]');
    expect(f.toasts()).toContain('That workstation ID already exists');
    expect(f.step()).toBe(1);
    expect(f.field('handle')!.value).toBe('late-desk');
    expect(f.field('name')!.value).toBe('Second research');
    expect(f.setup().tested).toBe(false);
    expect(f.created).toEqual([]);
  });

  it.each([
    ['a desk standing at the next office position', (f: ReturnType<typeof creatorFixture>) => {
      f.workstations.add({ ...f.workstations.getAll()[0], id: 'in-the-way', name: 'In the way' });
      // Moved (as in the studio) onto the place the next desk would take.
      const next = f.workstations.nextPosition().position;
      f.workstations.getById('in-the-way')!.position = { ...next, x: next.x + 1 };
    }, 'The next office position overlaps “In the way”; move it in the studio first.'],
    ['no office floor left at the next office position', (f: ReturnType<typeof creatorFixture>) => {
      // Rows of three, 3 units apart: enough desks that the next row lies past the limit the room may grow to.
      for (let i = 0; i < 36; i++) {
        const { position, interactionPoint } = f.workstations.nextPosition();
        f.workstations.add({ ...f.workstations.getAll()[0], id: `filler-${i}`, name: `Filler ${i}`, position, interactionPoint });
      }
    }, 'The next office position lies beyond the office floor; remove a workstation to make room.'],
  ])('Test placement fails for %s', async (_label, arrange, sentence) => {
    const f = creatorFixture();
    arrange(f);
    await f.open();
    f.fillAll({ name: 'Ops Bay', handle: 'ops-bay' });
    expect(f.toasts()).toContain(sentence);
    expect(f.setup().tested).toBe(false);
  });

  it('shows why the office refused the new workstation and stays open with what was typed', async () => {
    const f = creatorFixture({ refuse: 'This office cannot add workstations' });
    await f.open();
    f.fillAll({ name: 'Ops Bay', handle: 'ops-bay' });
    f.click('[data-action="workstation-create"]');
    expect(f.toasts()).toContain('This office cannot add workstations');
    expect(f.toasts().some((t) => t.includes('added to the office'))).toBe(false);
    expect(f.$('[data-workstation-creator]')).not.toBeNull();
    expect(f.setup().name).toBe('Ops Bay');
  });

  it('holds the one preview slot: a new picture each render, kept by hub renders, gone on Escape', async () => {
    const f = creatorFixture();
    f.click('[data-hub-tab="workstations"]');
    expect(f.previews.live).toBe(0);
    const before = f.previews.built; // the Overview's picture, already gone
    await f.addWorkstation();
    expect(f.previews).toMatchObject({ live: 1, built: before + 1 });
    const firstCanvas = f.$('canvas[data-workstation-preview]');
    f.click('[data-action="workstation-next"]');
    expect(f.previews).toMatchObject({ live: 1, built: before + 2 });
    // A fresh canvas: the old one's context is lost for good once its engine is disposed.
    expect(f.$('canvas[data-workstation-preview]')).not.toBe(firstCanvas);

    f.panel.renderWorker(); // an office event re-renders the hub under the dialog
    expect(f.previews).toMatchObject({ live: 1, built: before + 2 });

    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(f.$('[data-workstation-creator]')).toBeNull();
    expect(f.hub.workstationCreator!.setup).toBeNull();
    expect(f.previews.live).toBe(0);
  });

  it("leaves a worker's picture alone when a worker is selected under the open dialog", async () => {
    const f = creatorFixture();
    await f.open();
    f.select('alex'); // a run that starts outside selects its worker
    f.flushFrames();
    expect(f.$('canvas[data-preview]')).not.toBeNull();
    const { built } = f.previews;
    expect(f.previews.live).toBe(1); // the worker's, which took the slot

    f.click('[data-action="workstation-next"]');
    expect(f.previews).toMatchObject({ built, live: 1 });
    f.click('[data-action="workstation-close"]');
    expect(f.previews).toMatchObject({ built, live: 1 });
  });
});
