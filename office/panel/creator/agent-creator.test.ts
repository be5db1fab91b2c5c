// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsKeys } from '../../core/settings';
import { panelFixture } from '../../test-support/panel-fixture';
import { normaliseHandle } from './agent-templates';

beforeEach(() => localStorage.clear());

type Fixture = ReturnType<typeof panelFixture>;

/** The creator loads at its first opening: wait for its dialog. */
async function openCreator() {
  const f = panelFixture();
  f.click('[data-action="add-lane"]');
  await vi.waitFor(() => expect(f.$('.agent-creator')).not.toBeNull());
  return f;
}

const step = (f: Fixture) => Number(f.$('[data-creator-step]')!.dataset.creatorStep);
const type = (f: Fixture, field: string, value: string) => {
  const element = f.$<HTMLInputElement>(`[data-creator-field="${field}"]`)!;
  element.value = value;
  element.dispatchEvent(new Event('input'));
};

/** Template, identity, colour, loadout, test: everything up to the Create button. */
function fillIn(f: Fixture, handle = 'riley', template = 'researcher') {
  f.click(`[data-template="${template}"]`);
  type(f, 'name', 'Riley');
  type(f, 'handle', handle);
  type(f, 'purpose', 'Finds sources');
  f.click('[data-creator-next]');
  f.click('[data-swatch="#FFC847"]');
  f.click('[data-creator-next]');
  f.click('[data-creator-next]');
  f.click('[data-creator-test]');
}

describe('the agent creator', () => {
  it.each([
    ['@My Agent!', 'my-agent-'],
    ['Research--Lead', 'research-lead'],
    ['@@x', '-x'],
    ['a'.repeat(40), 'a'.repeat(28)],
  ])('turns the handle %s into %s', (typed, id) => {
    expect(normaliseHandle(typed)).toBe(id);
  });

  it('walks the five steps; the identity step refuses empty fields; typing updates the preview captions', async () => {
    const f = await openCreator();
    expect(step(f)).toBe(0);
    expect(f.$<HTMLButtonElement>('[data-creator-back]')!.disabled).toBe(true);
    f.click('[data-template="developer"]');
    expect(step(f)).toBe(1);

    f.click('[data-creator-next]');
    expect(step(f)).toBe(1);

    type(f, 'name', 'Dev Two');
    type(f, 'handle', '@Dev Two');
    expect(f.$('[data-preview-name]')!.textContent).toBe('Dev Two');
    expect(f.$('[data-preview-subtitle]')!.textContent).toBe('Development Operator · @dev-two');
    type(f, 'purpose', 'Ships fixes');
    f.click('[data-creator-next]');
    expect(step(f)).toBe(2);
    // The template's colour is preselected; a swatch replaces it.
    expect(f.$('[data-swatch="#668CFF"]')!.getAttribute('aria-pressed')).toBe('true');
    f.click('[data-swatch="#FF4F9A"]');
    expect(f.$('[data-swatch="#FF4F9A"]')!.getAttribute('aria-pressed')).toBe('true');

    f.click('[data-creator-back]');
    expect(f.$<HTMLInputElement>('[data-creator-field="name"]')!.value).toBe('Dev Two');
    f.click('[data-creator-next]');
    f.click('[data-creator-next]');
    expect(f.$('.creator-facts')!.textContent).toContain(`${f.lanes.get('alex')!.skills.length} skills`);
    f.click('[data-creator-next]');
    expect(step(f)).toBe(4);
    expect(f.$('.creator-review')!.textContent).toContain('@dev-two');
    expect(f.$<HTMLButtonElement>('[data-creator-create]')!.disabled).toBe(true);
    f.click('[data-creator-test]');
    expect(f.$('[data-creator-test]')!.textContent).toContain('Configuration passed');
    expect(f.$<HTMLButtonElement>('[data-creator-create]')!.disabled).toBe(false);
    expect(f.toasts()).toContain('Agent configuration is ready');
  });

  it('creates the worker with its lane, colour, stored profile and place, and selects it', async () => {
    const f = await openCreator();
    fillIn(f);
    f.click('[data-creator-create]');

    expect(f.$('.agent-creator')).toBeNull();
    expect(f.workers.getDefinition('riley')).toMatchObject({
      name: 'Riley',
      role: 'researcher',
      status: 'idle',
      color: '#FFC847',
      startPosition: { x: 0, y: 1, z: 6.5 },
      capabilities: f.workers.getDefinition('maya')!.capabilities,
    });
    expect(f.lanes.get('riley')).toMatchObject({ name: 'Riley', role: 'Research Lane', description: 'Finds sources' });
    expect(f.lanes.get('riley')!.defaultWorkstationId).toBe(f.lanes.get('maya')!.defaultWorkstationId);
    expect(f.settings.readJson(SettingsKeys.customProfile('riley'), null)).toEqual({ sourceId: 'maya', purpose: 'Finds sources' });
    expect(f.toasts()).toContain('Riley joined the office as @riley');
    f.flushFrames();
    expect(f.$('.wp-identity h2')!.textContent).toBe('Riley');
    expect(f.$('#metric-workers')!.textContent).toBe('8');

    // The next one stands beside it.
    f.panel.openAgentCreator(); // made already: opens at once
    fillIn(f, 'kim', 'content');
    f.click('[data-creator-create]');
    expect(f.workers.getDefinition('kim')!.startPosition).toEqual({ x: 3, y: 1, z: 6.5 });
  });

  it('refuses a handle that is taken and goes back to the identity step with the test cleared', async () => {
    const f = await openCreator();
    fillIn(f, 'maya');
    f.click('[data-creator-create]');
    expect(f.toasts()).toContain('@maya already exists. Choose another handle.');
    expect(step(f)).toBe(1);
    expect(f.panel.agentCreator.current!.state!.tested).toBe(false);
    expect(f.workers.getDefinition('maya')!.name).toBe('Maya');
  });

  it.each([
    ['Escape', (f: Fixture) => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['the backdrop', (f: Fixture) => f.click('[data-creator-backdrop]')],
    ['×', (f: Fixture) => f.click('.creator-card .dialog-close')],
  ])('closes on %s and creates nothing', async (_name, close) => {
    const f = await openCreator();
    f.click('[data-template="designer"]');
    close(f);
    expect(f.$('.agent-creator')).toBeNull();
    expect(f.workers.getAll()).toHaveLength(7);
  });
});
