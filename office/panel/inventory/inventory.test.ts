// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { render } from 'lit-html';
import { builtinLaneProfiles } from '../../core/lanes/builtin-profiles';
import type { LaneProfile } from '../../core/lanes/lane-types';
import {
  actionForItem,
  applyInventoryFilter,
  levelSegments,
  toolCards,
  toolCount,
  unifiedCards,
  unifiedCounts,
  type CustomInventoryItem,
} from './inventory-model';
import { captureStep, chooseTemplate, creatorItem, runCreatorTest, startCreator } from './inventory-creator';
import { toolsView, unifiedInventoryView, type InventoryHandlers } from './inventory-views';

const noHandlers: InventoryHandlers = { add() {}, filter() {}, use() {}, edit() {}, configure() {} };

const profile = (id: string): LaneProfile => builtinLaneProfiles().find((p) => p.id === id)!;

beforeEach(() => localStorage.clear());

describe('inventory counts', () => {
  it('counts a lane tool named Codex but shows only the fixed Codex card for it', () => {
    const maya = profile('maya');
    expect(toolCount(maya)).toBe(3);
    expect(toolCards(maya, []).map((c) => `${c.name}:${c.detail}`)).toEqual([
      'Codex:Connected',
      'Live Web Search:Through Codex',
    ]);
    const host = document.createElement('div');
    render(toolsView(maya, [], noHandlers), host);
    expect(host.querySelector('.wp-section-head span')!.textContent).toBe('3/24');
    expect(host.querySelector('.wp-capacity')!.textContent).toContain('3 / 24 tools');
    expect(host.querySelector('.wp-capacity')!.textContent).toContain('13%');
    expect(host.querySelector('.wp-equipped')!.textContent).toContain('Equipped tools (3)');
  });

  it('counts skills, tools and custom items in the unified inventory', () => {
    const custom: CustomInventoryItem[] = [
      { id: 'skill-1', category: 'skill', name: 'Brand Voice', description: 'Tone rules' },
      { id: 'tool-2', category: 'tool', name: 'Linear', description: 'Issues' },
    ];
    const counts = unifiedCounts(unifiedCards(profile('alex'), custom));
    // Alex: 5 skills + 1 custom; Codex card + GitHub + Terminal + 1 custom tool.
    expect(counts).toEqual({ all: 10, skill: 6, loop: 0, tool: 4, fill: 42 });
  });

  it.each([
    [undefined, 2],
    ['Basic', 2],
    ['Intermediate', 3],
    ['Advanced', 5],
    ['Expert', 6],
  ])('level %s fills %d of six segments', (level, filled) => {
    expect(levelSegments(level)).toBe(filled);
  });

  it('filters categories in place and shows everything again for "all"', () => {
    const host = document.createElement('div');
    render(unifiedInventoryView(profile('sam'), [], noHandlers), host);
    const visible = () => [...host.querySelectorAll<HTMLElement>('[data-inventory-category]')].filter((e) => !e.hidden);
    const all = visible().length;
    applyInventoryFilter(host, 'loop');
    expect(visible()).toHaveLength(0);
    expect(host.querySelector('[data-inventory-filter="loop"]')!.classList.contains('active')).toBe(true);
    applyInventoryFilter(host, 'tool');
    expect(visible().every((e) => e.dataset.inventoryCategory === 'tool')).toBe(true);
    applyInventoryFilter(host, 'all');
    expect(visible()).toHaveLength(all);
  });
});

describe('using an item', () => {
  it.each([
    // Name match either way round.
    ['alex', 'Test', 'development.tests'],
    ['alex', 'Fix Bug Now', 'development.fix-bug'],
    // Capability match: Testing provides code.test, first needed by Fix Bug.
    ['alex', 'Testing', 'development.fix-bug'],
    ['alex', 'Debugging', 'development.write-code'],
    ['maya', 'Live Web Search', 'research.topic'],
    // Nothing fits: the first enabled action.
    ['maya', 'Brand Voice', 'research.topic'],
  ])('%s: %s opens %s', (worker, item, actionId) => {
    expect(actionForItem(profile(worker), item)?.id).toBe(actionId);
  });
});

describe('inventory creator', () => {
  it('refuses to leave the template step without a template', () => {
    const state = startCreator('skill', 'lena');
    expect(captureStep(state, {})).toEqual({ ok: false, toast: 'Choose a template to continue' });
    chooseTemplate(state, 'brand-voice');
    expect(state.fields).toMatchObject({
      creatorTemplateId: 'brand-voice',
      name: 'Brand Voice',
      description: 'Write and edit content using the approved brand voice.',
      capability: 'Apply consistent messaging rules',
    });
    expect(captureStep(state, {})).toEqual({ ok: true });
  });

  it('refuses an empty required field and copies trimmed values otherwise', () => {
    const state = startCreator('tool', 'alex');
    state.step = 2;
    expect(captureStep(state, { provider: '  ', capability: 'x' })).toEqual({ ok: false, invalidField: 'provider' });
    expect(captureStep(state, { provider: ' Linear ', capability: ' Issues ' })).toEqual({ ok: true });
    expect(state.fields).toMatchObject({ provider: 'Linear', capability: 'Issues' });
  });

  it('fails the test of a tool without provider and passes it once complete', () => {
    const state = startCreator('tool', 'alex');
    Object.assign(state.fields, { name: 'Linear', description: 'Issues', test: 'List issues' });
    expect(runCreatorTest(state)).toBe(false);
    expect(state.fields.testStatus).toBe('failed');
    state.fields.provider = 'Linear MCP';
    expect(runCreatorTest(state)).toBe(true);
    expect(creatorItem(state, 42)).toEqual({ id: 'tool-42', category: 'tool', name: 'Linear', description: 'Issues' });
  });
});
