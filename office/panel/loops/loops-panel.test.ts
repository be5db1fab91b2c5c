// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { SettingsKeys } from '../../core/settings';
import type { TaskRecord } from '../../core/types';
import { panelFixture } from '../../test-support/panel-fixture';

beforeEach(() => localStorage.clear());

type Fixture = ReturnType<typeof panelFixture>;

const field = <T extends HTMLElement = HTMLInputElement>(f: Fixture, name: string) =>
  f.$<T>(`[data-loop-form] [name="${name}"]`)!;
const markerStep = (f: Fixture) => Number(f.$('[data-loop-marker].active')!.dataset.loopMarker);
/** Runs what the engine scheduled after the current operation, then the render it asked for. */
const settle = async (f: Fixture) => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  f.flushFrames();
};

function openBuilder(f: Fixture, workerId = 'alex') {
  f.select(workerId);
  f.click('[data-view-section="inventory"] [data-action="inventory-add"]');
  f.click('[data-action="picker-choose"][data-category="loop"]');
}

/** Walks from step 1 to the last step, filling the required fields on the way. */
function walkToLastStep(f: Fixture, purpose = 'Keep the build green') {
  field<HTMLTextAreaElement>(f, 'goal').value = purpose;
  for (let step = 1; step < 8; step++) f.click('[data-action="loop-next"]');
  field<HTMLTextAreaElement>(f, 'completionCondition').value = 'The build passes';
}

function saveAndRun(f: Fixture, templateId: string) {
  openBuilder(f);
  f.click(`[data-action="loop-template"][data-template="${templateId}"]`);
  f.click('[data-action="loop-next"]');
  walkToLastStep(f);
  f.$<HTMLFormElement>('[data-loop-form]')!.requestSubmit(f.$<HTMLButtonElement>('[data-action="loop-save-run"]')!);
}

const card = (f: Fixture, name: string, section = 'loops') =>
  f.$$(`[data-view-section="${section}"] [data-loop]`).find((c) => c.querySelector('[data-item-name]')!.textContent === name)!;
const cardText = (c: HTMLElement, what: string) => c.querySelector(`[data-loop-field="${what}"]`)?.textContent ?? null;
const openTasks = (f: Fixture) => f.tasks.getAll().filter((t) => t.status === 'assigned');

/** Ends a loop task the way the scheduler reports it. */
function finish(f: Fixture, task: TaskRecord, result = 'done') {
  Object.assign(task, { status: 'completed', result });
  f.tasks.update(task);
  f.bus.emit('TASK_COMPLETED', task);
}

// Each case builds a whole panel; on a loaded machine that takes seconds.
const PANEL = { timeout: 30_000 };

describe('the loop builder', PANEL, () => {
  it('opens from the category picker of any worker on the Goal Loop, with its presets', () => {
    const f = panelFixture();
    openBuilder(f, 'maya');
    expect(f.$('[data-picker]')).toBeNull();
    expect(f.$('[data-loop-builder] .wp-eyebrow')!.textContent).toBe('Justin · Loop Engineer');
    // Only the identity header, the view bar and the builder show.
    expect(f.$$('[data-view-section]')).toEqual([]);
    expect(markerStep(f)).toBe(0);
    expect(f.$('[data-action="loop-template"].chosen')!.dataset.template).toBe('goal-loop');
    expect(field(f, 'name').value).toBe('Goal Loop');
    expect(field(f, 'workerId').value).toBe('alex');
    expect(field(f, 'memoryKey').value).toBe('.loop/goal-loop-state');
    expect(field(f, 'goal').placeholder).toBe('Work until a verifiable goal is complete');
    expect(f.$('[data-loop-title]')!.textContent).toBe('Choose a loop template');
    expect(f.$<HTMLButtonElement>('[data-action="loop-back"]')!.disabled).toBe(true);
    expect(f.$('.loop-kit')!.hidden).toBe(true);
  });

  it('applies a chosen template over the typed name but keeps the typed purpose, without changing the step', () => {
    const f = panelFixture();
    openBuilder(f);
    field(f, 'name').value = 'My own name';
    field<HTMLTextAreaElement>(f, 'goal').value = 'Audit every desk';
    f.click('[data-action="loop-template"][data-template="scheduled-maintenance"]');
    expect(markerStep(f)).toBe(0);
    expect(f.$('[data-action="loop-template"].chosen')!.dataset.template).toBe('scheduled-maintenance');
    expect(field(f, 'name').value).toBe('Scheduled Maintenance');
    expect(field(f, 'goal').value).toBe('Audit every desk');
    expect(field(f, 'automationMode').value).toBe('schedule');
    expect(field(f, 'automationValue').value).toBe('weekly');
    expect(field(f, 'connectors').value).toBe('GitHub');
    // Miles is offered, so the template keeps its owner.
    expect(field(f, 'workerId').value).toBe('miles');
  });

  it('refuses Next on an empty or blank Purpose, shows each step on the way, and Back never checks', () => {
    const f = panelFixture();
    openBuilder(f);
    f.click('[data-action="loop-next"]');
    expect(markerStep(f)).toBe(1);
    for (const blank of ['', '   ']) {
      field<HTMLTextAreaElement>(f, 'goal').value = blank;
      f.click('[data-action="loop-next"]');
      expect(markerStep(f)).toBe(1);
      expect(field<HTMLTextAreaElement>(f, 'goal').validity.valueMissing).toBe(true);
    }
    field<HTMLTextAreaElement>(f, 'goal').value = 'Keep the build green';
    f.click('[data-action="loop-next"]');
    expect(markerStep(f)).toBe(2);
    expect(f.$('[data-loop-title]')!.textContent).toBe('1. Automation — when should it run?');
    expect(f.$('.loop-kit')!.hidden).toBe(false);
    expect(f.$$('[data-loop-form] [data-loop-step]').filter((el) => !el.hidden).map((el) => el.dataset.loopStep)).toEqual(['2', '2']);
    expect(f.$$('[data-loop-marker].complete').length).toBe(2);
    for (let step = 2; step < 8; step++) f.click('[data-action="loop-next"]');
    expect(markerStep(f)).toBe(8);
    expect(f.$('.loop-kit')!.hidden).toBe(true);
    expect(f.$('[data-action="loop-next"]')!.hidden).toBe(true);
    expect(f.$('[data-loop-form] .loop-actions')!.hidden).toBe(false);
    // Typed text survives every step and the renders the office causes meanwhile.
    f.bus.emit('TOOL_EXECUTION_PROGRESS', { workerId: 'alex', toolId: 'codex-local', executionId: 'e', message: 'x' });
    f.flushFrames();
    expect(field<HTMLTextAreaElement>(f, 'goal').value).toBe('Keep the build green');
    field<HTMLTextAreaElement>(f, 'goal').value = '';
    f.click('[data-action="loop-back"]');
    expect(markerStep(f)).toBe(7);
  });

  it('"Save & Run" saves one definition from the form, says so, and starts one run', async () => {
    const f = panelFixture();
    saveAndRun(f, 'goal-loop');
    expect(f.$('[data-loop-builder]')).toBeNull();
    expect(f.visibleSections()).toEqual(['inventory']);
    const [loop] = f.loops.getAll();
    expect(f.loops.getAll()).toHaveLength(1);
    expect(loop).toMatchObject({
      name: 'Goal Loop',
      description: 'Keep the build green',
      ownerWorkerId: 'alex',
      stopCondition: { description: 'The build passes' },
      kit: { memory: { enabled: true, key: '.loop/goal-loop-state' } },
    });
    expect(f.toasts()).toEqual(['Loop saved', 'Loop started']);
    expect(f.loops.getExecutions()).toHaveLength(1);
    await settle(f);
    expect(openTasks(f).map((t) => [t.title, t.type])).toEqual([['Goal Loop: Codex work', 'development']]);
  });

  it('"Save Loop" saves without running; Cancel, × and Escape close the builder and save nothing', () => {
    const f = panelFixture();
    for (const close of [
      () => f.click('[data-action="loop-close"]'),
      () => f.click('[data-action="loop-cancel-builder"]'),
      () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })),
    ]) {
      openBuilder(f);
      close();
      expect(f.$('[data-loop-builder]')).toBeNull();
    }
    expect(f.loops.getAll()).toEqual([]);
    openBuilder(f);
    f.click('[data-action="loop-next"]');
    walkToLastStep(f);
    f.$<HTMLFormElement>('[data-loop-form]')!.requestSubmit(f.$<HTMLButtonElement>('[data-action="loop-save"]')!);
    expect(f.loops.getAll()).toHaveLength(1);
    expect(f.loops.getExecutions()).toEqual([]);
    expect(f.toasts()).toEqual(['Loop saved']);
  });
});

describe("loops on Justin's page", PANEL, () => {
  it('has a Loops view only on his page, and his unified inventory counts the loops', () => {
    const f = panelFixture();
    f.select('alex');
    expect(f.$('[data-view="loops"]')).toBeNull();
    f.select('jordan');
    f.click('[data-view="loops"]');
    expect(f.visibleSections()).toEqual(['loops']);
    expect(f.$('[data-view-section="loops"] .wp-empty')!.textContent).toBe('No loops yet. Choose a template to create one.');
    saveAndRun(f, 'goal-loop');
    f.select('jordan');
    const tabs = f.$$('[data-inventory-filter]').map((t) => t.textContent);
    expect(tabs[2]).toBe('Loops 1');
    f.click('[data-inventory-filter="loop"]');
    const visible = f.$$('[data-view-section="inventory"] [data-inventory-category]').filter((i) => !i.hidden);
    expect(visible.map((i) => i.querySelector('.wp-type')!.textContent)).toEqual(['Loop']);
    // Selecting a worker with no Loops view while it is active shows the Inventory there.
    f.click('[data-view="loops"]');
    f.select('alex');
    expect(f.visibleSections()).toEqual(['inventory']);
    expect(f.$$('[data-inventory-category="loop"]')).toEqual([]);
  });

  it('shows a run from start to end on the card, with the buttons its status allows', async () => {
    const f = panelFixture();
    saveAndRun(f, 'goal-loop');
    await settle(f);
    f.select('jordan');
    f.click('[data-view="loops"]');
    let c = card(f, 'Goal Loop');
    expect(c.querySelector('small')!.textContent).toBe('alex · Codex');
    expect([cardText(c, 'status'), cardText(c, 'iteration'), cardText(c, 'current')]).toEqual([
      'RUNNING',
      'Iteration 1 / 3',
      'Current: Codex work',
    ]);
    c.querySelector<HTMLElement>('[data-action="loop-pause"]')!.click();
    f.flushFrames();
    c = card(f, 'Goal Loop');
    expect(cardText(c, 'status')).toBe('PAUSED');
    c.querySelector<HTMLElement>('[data-action="loop-resume"]')!.click();
    finish(f, openTasks(f)[0]);
    await settle(f);
    // The completion check is a task of its own, whose verdict the card lists with its reasons.
    c = card(f, 'Goal Loop');
    expect(cardText(c, 'current')).toBe('Current: Completion check');
    const check = openTasks(f).find((t) => t.title === 'Goal Loop: Completion check')!;
    expect(check.resultFormat).toBe('verdict');
    finish(f, check, JSON.stringify({ verdict: 'fail', reasons: ['The report is missing.'] }));
    await settle(f);
    finish(f, openTasks(f).find((t) => t.title === 'Goal Loop: Codex work')!);
    await settle(f);
    finish(f, openTasks(f).find((t) => t.title === 'Goal Loop: Completion check')!, JSON.stringify({ verdict: 'pass', reasons: ['All there.'] }));
    await settle(f);
    c = card(f, 'Goal Loop');
    expect([cardText(c, 'status'), cardText(c, 'iteration')]).toEqual(['COMPLETED', 'Iteration 2 / 3']);
    expect([...c.querySelectorAll('[data-loop-field="verdicts"] li')].map((li) => [li.getAttribute('data-verdict'), li.textContent!.replace(/\s+/g, ' ').trim()])).toEqual([
      ['fail', 'Failed · Completion check · iteration 1 The report is missing.'],
      ['pass', 'Passed · Completion check · iteration 2 All there.'],
    ]);
    expect(c.querySelector<HTMLButtonElement>('[data-action="loop-cancel"]')!.disabled).toBe(true);
    c.querySelector<HTMLElement>('[data-action="loop-run"]')!.click();
    expect(f.toasts().at(-1)).toBe('Loop started');
    // Running again while that run goes on is refused with the engine's words.
    f.flushFrames();
    expect(card(f, 'Goal Loop').querySelector('[data-action="loop-run"]')).toBeNull();
    f.loops.pause(f.loops.getAll()[0].id);
    f.loops.resume(f.loops.getAll()[0].id);
    expect(() => f.loops.run(f.loops.getAll()[0].id)).toThrow('Loop is already running');
  });

  it.each([
    ['Approve on its card: the run goes on', 'loops', true],
    ['Reject on the attention card: the run fails', 'attention', false],
  ] as const)('a loop waiting for approval, %s', async (_label, where, approved) => {
    const f = panelFixture();
    saveAndRun(f, 'scheduled-maintenance');
    await settle(f);
    for (const title of ['Scheduled Maintenance: Inspect workstation health', 'Scheduled Maintenance: Diagnose detected issues']) {
      const task = openTasks(f).find((t) => t.title === title)!;
      // Miles's steps are development work, which Alex takes.
      expect(task.type).toBe('development');
      finish(f, task);
      await settle(f);
    }
    f.select('jordan');
    f.click('[data-view="loops"]');
    const c = card(f, 'Scheduled Maintenance');
    expect(cardText(c, 'status')).toBe('WAITING');
    expect(cardText(c, 'waiting')).toContain('Waiting for approval: Approve proposed repairs');
    // The attention card stays in sight in every view, like a Codex approval.
    expect(f.$('[data-loop-reviews]')!.hidden).toBe(false);
    expect(f.$('[data-loop-reviews] .wp-approval-message')!.textContent).toBe('Scheduled Maintenance: Approve proposed repairs');
    const scope = where === 'loops' ? c : f.$('[data-loop-reviews]')!;
    scope.querySelector<HTMLElement>(`[data-action="${approved ? 'loop-approve' : 'loop-reject'}"]`)!.click();
    await settle(f);
    const after = card(f, 'Scheduled Maintenance');
    expect(f.$('[data-loop-reviews]')).toBeNull();
    if (approved) {
      expect([cardText(after, 'status'), cardText(after, 'current')]).toEqual(['RUNNING', 'Current: Perform approved maintenance']);
      expect(openTasks(f).map((t) => t.title)).toEqual(['Scheduled Maintenance: Perform approved maintenance']);
    } else {
      expect([cardText(after, 'status'), cardText(after, 'error')]).toEqual(['FAILED', 'Human approval rejected']);
      expect(openTasks(f)).toEqual([]);
    }
  });

  it('tells an interrupted run apart: no Run that can only fail, and Cancel makes the loop runnable again', () => {
    const now = new Date().toISOString();
    localStorage.setItem(
      SettingsKeys.loops,
      JSON.stringify([
        { id: 'l1', name: 'Nightly', ownerWorkerId: 'alex', trigger: { type: 'manual' }, steps: [{ id: 'work', type: 'codex.task', name: 'Codex work', config: {} }], maxIterations: 3, maxRuntimeMinutes: 30, stopOnError: true, status: 'running', createdAt: now, updatedAt: now },
      ]),
    );
    localStorage.setItem(
      SettingsKeys.loopExecutions,
      JSON.stringify([
        { id: 'x1', loopId: 'l1', status: 'running', iteration: 1, startedAt: now, updatedAt: now, taskIds: ['t1'], artifactIds: [], state: { stepIndex: 0, activeTaskId: 't1' }, currentStepId: 'work', currentWorkerId: 'alex' },
      ]),
    );
    const f = panelFixture();
    f.select('jordan');
    f.click('[data-view="loops"]');
    let c = card(f, 'Nightly');
    expect(cardText(c, 'interrupted')).toBe('Interrupted — cancel to run again');
    expect(c.querySelector('[data-action="loop-pause"]')).toBeNull();
    expect(c.querySelector<HTMLButtonElement>('[data-action="loop-run"]')!.disabled).toBe(true);
    c.querySelector<HTMLElement>('[data-action="loop-cancel"]')!.click();
    f.flushFrames();
    c = card(f, 'Nightly');
    expect([cardText(c, 'status'), cardText(c, 'interrupted')]).toEqual(['CANCELLED', null]);
    expect(c.querySelector<HTMLButtonElement>('[data-action="loop-run"]')!.disabled).toBe(false);
    expect(f.loops.getAll()[0].status).toBe('ready');
  });
});
