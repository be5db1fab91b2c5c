// @vitest-environment happy-dom
import { html } from 'lit-html';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { Value } from 'typebox/value';
import { ACTION_PARAMETERS, OfficeCommandPlan as OfficeCommandPlanSchema } from '@tellaro/protocol/office-commands';
import { EMPLOYEE_COMMANDS } from '../../core/commands/command-catalogs';
import { SettingsKeys } from '../../core/settings';
import type { StudioOperations } from '../../core/studio-operations';
import { fakeCampaignCompanion } from '../../test-support/fake-campaign-companion';
import { panelFixture } from '../../test-support/panel-fixture';
import type { OfficeHub } from '../office-hub';
import { sendOfficeCommandsQuietly, type OfficeCommandPlan } from './office-commands-request';

beforeEach(() => localStorage.clear());

/** A studio that records what the shortcuts asked of it. */
function recordingStudio(open = false) {
  const calls: string[] = [];
  const studio: StudioOperations & { open: boolean } = {
    open,
    isOpen: () => studio.open,
    setMode: (mode) => calls.push(`mode:${mode}`),
    undo: () => calls.push('undo'),
    redo: () => calls.push('redo'),
    focusSelection: () => calls.push('focus'),
    deleteSelection: () => calls.push('delete'),
  };
  return { studio, calls };
}

function commandFixture(options: { clipboard?: { writeText(text: string): Promise<void> } | null } = {}) {
  const { studio, calls } = recordingStudio();
  const sent: OfficeCommandPlan[] = [];
  const copied: string[] = [];
  const clipboard =
    options.clipboard === undefined
      ? { writeText: async (text: string) => void copied.push(text) }
      : (options.clipboard ?? undefined);
  const f = panelFixture({
    hub: {
      api: fakeCampaignCompanion().api,
      poll: { setTimer: () => 0, clearTimer: () => {} },
      studio: () => studio,
      // The Studio tab opens and closes the same studio, as the office's studio host does.
      studioTab: {
        open: () => void (studio.open = true),
        close: () => void (studio.open = false),
        isOpen: () => studio.open,
        view: () => html`<p data-fake-studio-panel>Studio</p>`,
      },
      sendOfficeCommands: (plan) => sent.push(plan),
      clipboard: () => clipboard,
    },
  });
  const hub = f.panel.hub as OfficeHub;
  /** The hub's Studio tab, which puts the studio panel on screen. */
  const showStudio = () => f.click('[data-hub-tab="studio"]');
  /** A key press in the window, as the keyboard would send it to the focused element. */
  const key = (key: string, mods: KeyboardEventInit = {}, target: EventTarget = document.body) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...mods });
    target.dispatchEvent(event);
    return event;
  };
  /** The launcher loads the dialog before it shows it. */
  const openCenter = async () => {
    f.click('[data-hub-tab="settings"]');
    f.click('[data-action="open-keyboard-commands"]');
    await vi.waitFor(() => expect(document.querySelector('[data-command-center]')).not.toBeNull());
  };
  const binding = (id: string) => f.$(`[data-binding="${id}"]`)!.textContent;
  const stored = () => JSON.parse(localStorage.getItem(SettingsKeys.studioShortcuts) ?? 'null');
  const entry = (id: string) => f.$(`[data-alias-entry="${id}"]`)!;
  const saveAliases = (id: string, text: string) => {
    const field = entry(id).querySelector<HTMLInputElement>('input[name="aliases"]')!;
    field.value = text;
    entry(id).querySelector<HTMLElement>('[data-action="save-aliases"]')!.click();
    return field;
  };
  showStudio();
  return { ...f, hub, studio, calls, sent, copied, key, showStudio, openCenter, binding, stored, entry, saveAliases };
}

describe('command center dialog', () => {
  it('opens from the Settings launcher on the Shortcuts tab, lists every command and closes by ×, backdrop and Escape', async () => {
    const f = commandFixture();
    await f.openCenter();
    expect(f.$('[data-command-center] h2')!.textContent).toBe('Command Center');
    expect(f.$$('[data-shortcut]').map((r) => `${r.dataset.shortcut}=${f.binding(r.dataset.shortcut!)}`)).toEqual([
      'move=W',
      'rotate=E',
      'scale=R',
      'focus=Ctrl+F',
      'undo=Ctrl+Z',
      'redo=Ctrl+X',
      'delete=Delete',
    ]);

    f.click('[data-command-center-tab="office"]');
    expect(f.$$('[data-alias-entry]')).toHaveLength(16);
    f.click('[aria-label="Close"][data-action="close-commands"]');
    expect(f.$('[data-command-center]')).toBeNull();

    await f.openCenter();
    expect(f.$('[data-command-center-tab="shortcuts"]')!.classList.contains('active')).toBe(true); // a new opening starts on Shortcuts
    f.click('[aria-label="Close keyboard commands"]');
    expect(f.$('[data-command-center]')).toBeNull();

    await f.openCenter();
    f.key('Escape');
    expect(f.$('[data-command-center]')).toBeNull();
  });
});

describe('recording a shortcut', () => {
  it('ignores a lone modifier, records Shift with r as Shift+R, stores it and takes every key from other listeners', async () => {
    const f = commandFixture();
    const reached: string[] = [];
    window.addEventListener('keydown', (e) => reached.push(e.key));
    await f.openCenter();
    f.click('[data-shortcut="scale"]');
    expect(f.binding('scale')).toBe('Press keys…');

    const shift = f.key('Shift', { shiftKey: true });
    expect(shift.defaultPrevented).toBe(true);
    expect(f.binding('scale')).toBe('Press keys…');

    f.key('R', { shiftKey: true });
    expect(f.binding('scale')).toBe('Shift+R');
    expect(f.stored()).toMatchObject({ scale: 'Shift+R', move: 'W' });
    expect(f.toasts()).toContain('Shift+R assigned');
    expect(reached).toEqual([]); // the recorded keys went nowhere else
  });

  it('refuses a combination another command holds and keeps recording; Escape ends without a change', async () => {
    const f = commandFixture();
    await f.openCenter();
    f.click('[data-shortcut="move"]');
    f.key('e');
    expect(f.toasts()).toContain('E is already assigned');
    expect(f.binding('move')).toBe('Press keys…');
    expect(f.binding('rotate')).toBe('E');

    f.key('Escape');
    expect(f.binding('move')).toBe('W');
    expect(f.$('[data-command-center]')).not.toBeNull(); // Escape ended the recording, not the dialog
    expect(f.stored()).toBeNull();
  });

  it('a binding rebound and reloaded drives the studio; W no longer does, until Reset all defaults', async () => {
    let f = commandFixture();
    await f.openCenter();
    f.click('[data-shortcut="move"]');
    f.key('q');
    expect(f.stored()!.move).toBe('Q');

    f = commandFixture(); // a new page over the same storage
    for (const k of ['w', 'q']) f.key(k);
    expect(f.calls).toEqual(['mode:move']);

    await f.openCenter();
    f.click('[data-action="reset-shortcuts"]');
    expect(f.toasts()).toContain('Keyboard commands restored to defaults');
    expect(f.stored()!.move).toBe('W');
    f.click('[data-action="close-commands"]');
    f.showStudio();
    f.calls.length = 0;
    for (const k of ['q', 'w']) f.key(k);
    expect(f.calls).toEqual(['mode:move']);
  });
});

describe('studio shortcuts', () => {
  it.each([
    ['w', {}, 'mode:move'],
    ['e', {}, 'mode:rotate'],
    ['r', {}, 'mode:scale'],
    ['f', { ctrlKey: true }, 'focus'],
    ['z', { ctrlKey: true }, 'undo'],
    ['x', { ctrlKey: true }, 'redo'],
    ['Delete', {}, 'delete'],
  ])('%s %o runs %s and keeps the key from its default', (key, mods, call) => {
    const f = commandFixture();
    const event = f.key(key, mods);
    expect(f.calls).toEqual([call]);
    expect(event.defaultPrevented).toBe(true);
  });

  it('reach the studio only while its panel is on screen, even when the studio stays open behind another view', () => {
    const f = commandFixture();
    f.key('w');
    f.click('[data-hub-tab="overview"]');
    f.studio.open = true; // a studio left open behind the Overview
    expect(f.key('e').defaultPrevented).toBe(false);

    f.bus.emit('WORKER_SELECTED', 'alex');
    expect(f.$('[data-office-hub]')).toBeNull(); // the worker's details took the panel
    f.studio.open = true;
    expect(f.key('r').defaultPrevented).toBe(false);

    f.click('#open-office-overview');
    f.showStudio();
    f.key('Delete');
    expect(f.calls).toEqual(['mode:move', 'delete']);
  });

  it('does nothing while the studio is closed, for unbound keys, and for keys typed into fields', async () => {
    const f = commandFixture();
    f.studio.open = false;
    expect(f.key('w').defaultPrevented).toBe(false);
    f.studio.open = true;
    expect(f.key('y', { ctrlKey: true }).defaultPrevented).toBe(false);

    const typing = [document.createElement('input'), document.createElement('textarea'), document.createElement('select')];
    const editable = document.createElement('div');
    editable.contentEditable = 'true';
    for (const target of [...typing, editable]) {
      document.body.append(target);
      expect(f.key('w', {}, target).defaultPrevented).toBe(false);
    }
    expect(f.calls).toEqual([]);
  });
});

describe('command aliases', () => {
  it('saves "/office" aliases normalised and refuses one that another command holds', async () => {
    const f = commandFixture();
    await f.openCenter();
    f.click('[data-command-center-tab="office"]');
    const field = f.saveAliases('status', '/State, @st, state');
    expect(field.value).toBe('state, st');
    expect(f.toasts()).toContain('Command aliases saved');

    f.saveAliases('undo', 'back, st');
    expect(f.toasts()).toContain('Alias /st is already assigned');
    expect(JSON.parse(localStorage.getItem(SettingsKeys.commandAliases)!)).toEqual({ status: ['state', 'st'] });

    f.click('[data-command-center-tab="shortcuts"]');
    f.click('[data-command-center-tab="office"]');
    expect(f.entry('status').querySelector<HTMLInputElement>('input')!.value).toBe('state, st');
  });

  it('saves an employee alias into the registry and announces it as worker.update, without waiting', async () => {
    const f = commandFixture();
    await f.openCenter();
    f.click('[data-command-center-tab="employees"]');
    expect(f.entry('employee:jordan').textContent).toContain('Justin · Projects');
    const field = f.saveAliases('employee:alex', '@Coder, /builder, alex');
    expect(field.value).toBe('coder, builder, alex');
    expect(f.workers.getAliases('alex')).toEqual(['coder', 'builder']); // the registry drops the own id
    expect(f.toasts()).toContain("Alex's aliases saved");
    expect(f.sent).toEqual([
      {
        source: 'command-center',
        commands: [
          {
            action: 'worker.update',
            parameters: {
              id: 'alex',
              name: 'Alex',
              role: 'developer',
              purpose: f.lanes.get('alex')!.description || 'Office execution lane',
              color: f.workers.getDefinition('alex')!.color.toUpperCase(),
              aliases: ['coder', 'builder', 'alex'],
            },
          },
        ],
      },
    ]);
  });

  it('sends, for every listed employee, a plan the companion\'s schema accepts', async () => {
    const f = commandFixture();
    await f.openCenter();
    f.click('[data-command-center-tab="employees"]');
    for (const { workerId } of EMPLOYEE_COMMANDS) f.saveAliases(`employee:${workerId}`, `@${workerId}-helper`);
    expect(f.sent.map((plan) => plan.commands[0].parameters?.id)).toEqual(EMPLOYEE_COMMANDS.map((c) => c.workerId));
    for (const plan of f.sent) {
      const { parameters } = plan.commands[0];
      expect(Value.Check(OfficeCommandPlanSchema, plan), String(parameters?.id)).toBe(true);
      expect(Value.Check(ACTION_PARAMETERS['worker.update'], parameters), String(parameters?.id)).toBe(true);
    }
  });

  it('shows each field its own record\'s aliases: text saved or typed in one tab never reaches another tab\'s field', async () => {
    const f = commandFixture();
    await f.openCenter();
    f.click('[data-command-center-tab="office"]');
    f.saveAliases('status', 'stat, overview');
    // Typed into the next row and left unsaved.
    f.entry('workers').querySelector<HTMLInputElement>('input')!.value = 'half typed';
    f.click('[data-command-center-tab="employees"]');
    const fields = () => [...document.querySelectorAll<HTMLInputElement>('[data-alias-entry] input[name="aliases"]')].map((i) => i.value);
    expect(fields().every((value) => value === '')).toBe(true);
    f.entry('employee:maya').querySelector<HTMLElement>('[data-action="save-aliases"]')!.click();
    expect(f.workers.getAliases('maya')).toEqual([]);

    f.saveAliases('employee:alex', 'coder');
    f.click('[data-command-center-tab="office"]');
    expect(f.entry('status').querySelector<HTMLInputElement>('input')!.value).toBe('stat, overview');
    expect(f.entry('workers').querySelector<HTMLInputElement>('input')!.value).toBe('');
    expect(fields().filter((value) => value !== '')).toEqual(['stat, overview']);
  });

  it('refuses an alias that is another worker\'s id or alias, naming that worker by display name', async () => {
    const f = commandFixture();
    f.workers.setDisplayName('jordan', 'Justin');
    f.workers.setAliases('lena', ['artist']);
    await f.openCenter();
    f.click('[data-command-center-tab="employees"]');
    f.saveAliases('employee:maya', 'jordan');
    expect(f.toasts()).toContain('An alias is already assigned to Justin');
    f.saveAliases('employee:maya', 'scout, artist');
    expect(f.toasts()).toContain('An alias is already assigned to Lena');
    expect(f.workers.getAliases('maya')).toEqual([]);
    expect(f.sent).toEqual([]);

    // The two kinds are not compared: an "/office" alias may equal an employee one.
    f.click('[data-command-center-tab="office"]');
    f.saveAliases('workers', 'artist');
    expect(f.toasts()).toContain('Command aliases saved');
  });

  it('copies a command, and says so when the clipboard refuses', async () => {
    const f = commandFixture();
    await f.openCenter();
    f.click('[data-command-center-tab="office"]');
    f.entry('plan-lanes').querySelector<HTMLElement>('[data-action="copy-command"]')!.click();
    await new Promise((done) => setTimeout(done, 0));
    expect(f.copied).toEqual(['/office configure research, development, and verification lanes for ~/Projects/my-app']);
    expect(f.toasts()).toContain('Command copied');

    const refused = commandFixture({ clipboard: { writeText: () => Promise.reject(new Error('denied')) } });
    await refused.openCenter();
    refused.click('[data-command-center-tab="employees"]');
    refused.entry('employee:vera').querySelector<HTMLElement>('[data-action="copy-command"]')!.click();
    await new Promise((done) => setTimeout(done, 0));
    expect(refused.toasts()).toContain('Unable to copy command');
  });
});

describe('sending an office command plan', () => {
  const plan: OfficeCommandPlan = { source: 'command-center', commands: [{ action: 'worker.update', parameters: { id: 'alex' } }] };

  it('posts the plan as JSON and returns before the answer', async () => {
    const requests: { path: string; init?: RequestInit }[] = [];
    let answer!: (response: Response) => void;
    const returned = sendOfficeCommandsQuietly(plan, (path, init) => {
      requests.push({ path: String(path), init });
      return new Promise<Response>((done) => (answer = done));
    });
    expect(returned).toBeUndefined();
    expect(requests).toEqual([
      { path: '/local-api/office/commands', init: { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(plan) } },
    ]);
    answer(new Response('{}'));
  });

  it.each([
    ['a missing route', () => Promise.resolve(new Response('{"error":"Not found"}', { status: 404 }))],
    ['no companion', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['no fetch at all', () => {
      throw new TypeError('fetch is not a function');
    }],
  ])('says nothing for %s', async (_, fetchFn) => {
    const unhandled: unknown[] = [];
    const listener = (reason: unknown) => unhandled.push(reason);
    process.on('unhandledRejection', listener);
    expect(() => sendOfficeCommandsQuietly(plan, fetchFn as typeof fetch)).not.toThrow();
    await new Promise((done) => setTimeout(done, 10));
    process.off('unhandledRejection', listener);
    expect(unhandled).toEqual([]);
  });
});
