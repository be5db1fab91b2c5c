// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsKeys } from '../core/settings';
import { loadDefaultWorkspace } from './composer/default-workspace';
import { panelFixture } from '../test-support/panel-fixture';

beforeEach(() => localStorage.clear());

type Fixture = ReturnType<typeof panelFixture>;

function openAction(f: Fixture, workerId: string, itemName: string) {
  f.select(workerId);
  const item = f
    .$$('[data-view-section="inventory"] [data-inventory-category]')
    .find((el) => el.querySelector('[data-item-name]')!.textContent === itemName)!;
  item.querySelector<HTMLElement>('[data-action="item-use"]')!.click();
}

function submitBrief(f: Fixture, brief: string, workspace?: string) {
  const form = f.$<HTMLFormElement>('[data-composer-form]')!;
  form.querySelector<HTMLTextAreaElement>('[name="brief"]')!.value = brief;
  const field = form.querySelector<HTMLInputElement>('[name="workspace"]');
  if (field && workspace !== undefined) field.value = workspace;
  form.requestSubmit();
}

describe('frame and worker details', () => {
  it('shows the office placeholder until a worker is picked from its list', () => {
    const f = panelFixture();
    expect(f.$('[data-office-placeholder]')).not.toBeNull();
    expect(f.$('#metric-workers')!.textContent).toBe('7');
    // A click on the name inside the entry walks up to the entry.
    f.$('[data-worker-id="alex"] strong')!.click();
    expect(f.$('.wp-identity h2')!.textContent).toBe('Alex');
    expect(f.$('.wp-role')!.textContent).toBe('Development Lane');
    expect(f.selected).toEqual(['Alex']);
  });

  it.each([
    ['idle', undefined, 'idle', 'Developer Desk', 'rgb(52, 182, 109)'],
    ['completed', 'content-desk', 'Task complete', 'Content Desk', 'rgb(52, 182, 109)'],
    ['waiting', 'gone-desk', 'waiting', 'Office floor', 'rgb(220, 154, 56)'],
    ['working', undefined, 'working', 'Developer Desk', 'rgb(0, 205, 228)'],
  ])('presence line for status %s at %s', (status, desk, word, place, color) => {
    const f = panelFixture();
    const alex = f.workers.getById('alex')!;
    alex.record.currentWorkstationId = desk;
    f.select('alex');
    alex.setStatus(status as never);
    f.flushFrames();
    expect(f.$('.wp-presence-status')!.textContent).toBe(word);
    expect(f.$('.wp-presence-place')!.textContent).toBe(place);
    const dot = f.$('.wp-presence .wp-dot')!.getAttribute('style')!;
    expect(dot.replace(/\s/g, '')).toMatch(new RegExp(`background:(${color.replace(/[()]/g, '\\$&').replace(/\s/g, '')}|#[0-9a-f]{6})`));
  });

  it('switches views from the bar, hiding the composer in worker-facing views', () => {
    const f = panelFixture();
    openAction(f, 'maya', 'Web Research');
    // With an action open the inventory views show only the composer.
    expect(f.visibleSections()).toEqual([]);
    expect(f.$('[data-aside="composer"]')!.hidden).toBe(false);
    // A click on a view button's glyph acts on the button.
    f.$('[data-view="work"] .wp-view-glyph')!.click();
    expect(f.visibleSections()).toEqual(['work']);
    expect(f.$('[data-aside="composer"]')!.hidden).toBe(true);
    expect(f.$('[data-view="work"]')!.classList.contains('active')).toBe(true);
    f.click('[data-view="skills"]');
    expect(f.visibleSections()).toEqual([]);
    f.click('[data-action="composer-close"]');
    expect(f.visibleSections()).toEqual(['skills']);
    // Selecting another worker keeps the view.
    f.select('sam');
    expect(f.visibleSections()).toEqual(['skills']);
    expect(f.$$('[data-view]').map((b) => b.dataset.view)).not.toContain('loops');
  });

  it('selects a workstation with its worker and always shows the Overview', () => {
    const f = panelFixture();
    f.select('maya');
    f.click('[data-view="tools"]');
    f.bus.emit('WORKSTATION_SELECTED', 'content-desk');
    expect(f.$('.wp-identity h2')!.textContent).toBe('Sam');
    expect(f.visibleSections()).toEqual(['overview']);
    expect(f.$('[data-view-section="overview"] h3')!.textContent).toBe('Workstation Overview');
    // A desk nobody owns keeps the selected worker...
    f.lanes.assignDefaultWorkstation('meeting-table', undefined);
    f.bus.emit('WORKSTATION_SELECTED', 'meeting-table');
    expect(f.$('.wp-identity h2')!.textContent).toBe('Sam');
    expect(f.$('[data-view-section="overview"] h3')!.textContent).toBe('Table Overview');
    // ...and falls back to Justin when none was selected.
    const fresh = panelFixture();
    fresh.bus.emit('WORKSTATION_SELECTED', 'meeting-table');
    expect(fresh.$('.wp-identity h2')!.textContent).toBe('Justin');
  });

  it('collapses and expands the panel, and the Office button returns to the office expanded', () => {
    const f = panelFixture();
    f.select('alex');
    const toggle = f.$('#worker-panel-toggle')!;
    toggle.click();
    expect(f.panelEl.classList.contains('collapsed')).toBe(true);
    expect([toggle.textContent, toggle.title]).toEqual(['‹', 'Expand worker panel']);
    expect(localStorage.getItem(SettingsKeys.workerPanelCollapsed)).toBe('true');
    f.click('#open-office-overview');
    expect(f.panelEl.classList.contains('collapsed')).toBe(false);
    expect(f.$('[data-office-placeholder]')).not.toBeNull();
    expect(localStorage.getItem(SettingsKeys.workerPanelCollapsed)).toBe('false');
  });
});

describe('action composer', () => {
  it('creates a task from a brief: title cut to 64 characters, full description, type and worker', () => {
    const f = panelFixture();
    openAction(f, 'maya', 'Web Research');
    expect(f.$('[data-aside="composer"] .wp-eyebrow')!.textContent).toBe('Maya → Research Topic');
    localStorage.setItem(SettingsKeys.workspace, '/stored/project');
    const brief = 'b'.repeat(200);
    submitBrief(f, `  ${brief} `);
    expect(f.onTaskCalls).toEqual([
      { title: `Research Topic: ${'b'.repeat(64)}`, description: brief, taskType: 'research', workspacePath: undefined, workerId: 'maya', contextItems: [], requiredCapability: 'web.search' },
    ]);
    // The composer closes and the Activity view shows the new task.
    expect(f.$('[data-aside="composer"]')).toBeNull();
    expect(f.visibleSections()).toEqual(['activity']);
    expect(f.$('[data-card="active-task"]')!.textContent).toContain('Research Topic: bbb');
  });

  it('refuses a development brief without a target project and remembers one that is given', () => {
    const f = panelFixture();
    openAction(f, 'alex', 'Debugging');
    submitBrief(f, 'Fix the crash', '  ');
    expect(f.toasts()).toEqual(['Choose a target project for Codex']);
    expect(f.onTaskCalls).toHaveLength(0);
    submitBrief(f, 'Fix the crash', ' /home/me/app ');
    expect(f.onTaskCalls[0]).toMatchObject({ taskType: 'development', workspacePath: '/home/me/app', workerId: 'alex' });
    expect(localStorage.getItem(SettingsKeys.workspace)).toBe('/home/me/app');
    openAction(f, 'alex', 'Debugging');
    expect(f.$<HTMLInputElement>('[name="workspace"]')!.value).toBe('/home/me/app');
  });

  it("offers a real target project: the worker's last, else the office's last, else the default workspace", async () => {
    const asked: string[] = [];
    await loadDefaultWorkspace((async (url: string) => {
      asked.push(url);
      return Response.json({ workspacePath: '/home/me/.local/share/workspace' });
    }) as unknown as typeof fetch);
    expect(asked).toEqual(['/local-api/workspace/default']);
    const f = panelFixture();
    const field = () => f.$<HTMLInputElement>('[data-composer-form] [name="workspace"]')!;
    openAction(f, 'alex', 'Debugging');
    expect(field().value).toBe('/home/me/.local/share/workspace');
    // Run as offered: no refusal, the default folder is the target.
    submitBrief(f, 'Fix the crash', field().value);
    expect(f.onTaskCalls[0]).toMatchObject({ workspacePath: '/home/me/.local/share/workspace' });

    localStorage.setItem(SettingsKeys.workspace, '/office/last');
    openAction(f, 'alex', 'Debugging');
    expect(field().value).toBe('/home/me/.local/share/workspace'); // Alex's own last one wins
    openAction(f, 'miles', 'Workstation Diagnostics');
    expect(field().value).toBe('/office/last');
    submitBrief(f, 'Check the disk', '/miles/own');
    expect(localStorage.getItem(SettingsKeys.workerWorkspace('miles'))).toBe('/miles/own');
    openAction(f, 'alex', 'Debugging');
    expect(field().value).toBe('/home/me/.local/share/workspace');
  });

  it.each([
    ['vera', 'Independent Review', 'Verify Work', 'project', 'project.review'],
    ['miles', 'Workstation Diagnostics', 'Diagnose Workstation', 'development', 'workstation.diagnose'],
  ])("runs %s's %s as %s under the action's own capability", (workerId, item, action, taskType, capability) => {
    const f = panelFixture();
    openAction(f, workerId, item);
    expect(f.$('[data-aside="composer"] h3')!.textContent).toBe(action);
    submitBrief(f, 'Check the release branch.', '/home/me/app');
    expect(f.onTaskCalls).toEqual([expect.objectContaining({ workerId, taskType, requiredCapability: capability })]);
  });

  it('refuses in the form, creating nothing, when the worker truly lacks the capability', () => {
    const f = panelFixture();
    f.workers.getById('miles')!.record.capabilities = ['connector.test'];
    openAction(f, 'miles', 'Workstation Diagnostics');
    submitBrief(f, 'Why is the build slow?', '/home/me/app');
    expect(f.onTaskCalls).toEqual([]);
    expect(f.toasts()).toEqual(['Miles lacks the required capability']);
    // The brief stays for another try.
    expect(f.$<HTMLTextAreaElement>('[name="brief"]')!.value).toBe('Why is the build slow?');
  });

  it('ignores a brief of blanks', () => {
    const f = panelFixture();
    openAction(f, 'sam', 'Writing');
    submitBrief(f, '    ');
    expect(f.onTaskCalls).toHaveLength(0);
    expect(f.toasts()).toEqual([]);
  });

  it('passes exactly the ticked Inbox items, whole and in stored order', () => {
    const f = panelFixture();
    const items = ['first', 'second', 'third'].map((title) => f.panel.inbox.add('maya', { type: 'note', title, content: title }));
    openAction(f, 'maya', 'Analysis');
    expect(f.$('.wp-context legend')!.textContent).toContain('3 available');
    const boxes = f.$$<HTMLInputElement>('[name="context"]');
    boxes[2].checked = true;
    boxes[0].checked = true;
    submitBrief(f, 'Summarise');
    expect(f.onTaskCalls[0].contextItems).toEqual([items[0], items[2]]);
  });

  it('keeps typed text and ticks through re-renders caused by office events', () => {
    const f = panelFixture();
    f.panel.inbox.add('alex', { type: 'note', title: 'ctx' });
    openAction(f, 'alex', 'Debugging');
    const brief = f.$<HTMLTextAreaElement>('[name="brief"]')!;
    brief.value = 'half-typed brief';
    f.$<HTMLInputElement>('[name="context"]')!.checked = true;
    f.$<HTMLInputElement>('[name="workspace"]')!.value = '/typed/path';
    for (let i = 0; i < 20; i++) {
      f.bus.emit('TOOL_EXECUTION_PROGRESS', { workerId: 'maya', toolId: 'codex-local', executionId: 'e', message: `m${i}` });
    }
    f.flushFrames();
    expect(f.$<HTMLTextAreaElement>('[name="brief"]')).toBe(brief);
    expect(brief.value).toBe('half-typed brief');
    expect(f.$<HTMLInputElement>('[name="context"]')!.checked).toBe(true);
    expect(f.$<HTMLInputElement>('[name="workspace"]')!.value).toBe('/typed/path');
  });

  it('fills a quick template through its dialog', () => {
    const f = panelFixture();
    f.select('maya');
    f.panel.state.activeActionId = 'research.compare';
    f.panel.renders.now();
    f.$$('[data-action="preset"]').find((b) => b.textContent === 'Competitor snapshot')!.click();
    const dialog = f.$('#template-dialog')!;
    expect(dialog.hidden).toBe(false);
    expect(dialog.querySelector('h2')!.textContent).toBe('Competitor snapshot');
    const fields = [...dialog.querySelectorAll<HTMLInputElement>('#template-form input, #template-form textarea')];
    expect(fields.map((i) => [i.tagName, i.previousElementSibling!.textContent, i.placeholder])).toEqual([
      ['INPUT', 'Our company', 'e.g. Tellaro'],
      ['INPUT', 'Competitor 1', 'Enter names or URLs'],
      ['INPUT', 'Competitor 2', 'Enter names or URLs'],
      ['INPUT', 'Competitor 3', 'Enter names or URLs'],
    ]);
    ['Tellaro', 'A', 'B', 'C'].forEach((v, i) => (fields[i].value = v));
    f.$<HTMLFormElement>('#template-form')!.requestSubmit();
    expect(dialog.hidden).toBe(true);
    expect(f.$<HTMLTextAreaElement>('[name="brief"]')!.value).toMatch(/^Compare Tellaro with A, B, and C\. Cover positioning/);
    // Escape with the dialog closed changes nothing; a cancelled dialog forgets its brief.
    f.$$('[data-action="preset"]').find((b) => b.textContent === 'Pricing scan')!.click();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(dialog.hidden).toBe(true);
  });
});

describe('inbox, inventory creator and work history', () => {
  it('adds notes and links from prompts and removes items', () => {
    const f = panelFixture();
    f.select('lena');
    f.click('[data-view="dialogue"]');
    f.prompts.push('  Remember the brand colours  ');
    f.click('[data-action="inbox-add"][data-kind="note"]');
    f.prompts.push('https://example.com/brand/');
    f.click('[data-action="inbox-add"][data-kind="link"]');
    f.prompts.push('   ');
    f.click('[data-action="inbox-add"][data-kind="note"]');
    expect(f.$('[data-view-section="dialogue"] .wp-section-head span')!.textContent).toBe('2 context items');
    const titles = f.$$('.wp-inbox-item strong').map((e) => e.textContent);
    expect(titles).toHaveLength(2);
    expect(titles).toContain('brand');
    f.$$('[data-action="inbox-remove"]')[0].click();
    expect(f.$('[data-view-section="dialogue"] .wp-section-head span')!.textContent).toBe('1 context item');
    expect(f.visibleSections()).toEqual(['dialogue']);
  });

  it('walks the creator to a saved skill that then appears in the Skills view', () => {
    const f = panelFixture();
    f.select('maya');
    f.click('[data-view-section="inventory"] [data-action="inventory-add"]');
    expect(f.$('[data-picker] h3')!.textContent).toBe('What would you like to create?');
    f.click('[data-action="picker-choose"][data-category="skill"]');
    f.click('[data-action="creator-next"]');
    expect(f.toasts()).toEqual(['Choose a template to continue']);
    f.click('[data-template="brand-voice"]');
    f.click('[data-action="creator-next"]');
    expect(f.$<HTMLInputElement>('[name="name"]')!.value).toBe('Brand Voice');
    f.click('[data-action="creator-next"]');
    f.click('[data-action="creator-next"]');
    expect(f.$('.wp-creator h3')!.textContent).toBe('Test');
    f.$<HTMLTextAreaElement>('[name="test"]')!.value = 'Rewrite a paragraph';
    f.click('[data-action="creator-next"]');
    f.click('[data-action="creator-save"]');
    expect(f.toasts()).toContain('Run and pass the test before saving');
    expect(f.$('.wp-creator h3')!.textContent).toBe('Review & save');
    f.click('[data-action="creator-back"]');
    f.click('[data-action="creator-test"]');
    expect(f.toasts()).toContain('Configuration test passed');
    f.click('[data-action="creator-next"]');
    expect(f.$('.wp-review')!.textContent).toContain('Test passed');
    f.click('[data-action="creator-save"]');
    expect(f.toasts()).toContain('Skill saved');
    expect(f.$('[data-creator]')).toBeNull();
    expect(f.visibleSections()).toEqual(['inventory']);
    const stored = JSON.parse(localStorage.getItem(SettingsKeys.customInventory('maya'))!);
    expect(stored).toEqual([{ id: expect.stringMatching(/^skill-\d+$/), category: 'skill', name: 'Brand Voice', description: 'Write and edit content using the approved brand voice.' }]);
    expect(f.$('[data-view-section="skills"]')!.textContent).toContain('Brand Voice');
    expect(f.$('[data-inventory-filter="skill"]')!.textContent).toBe('Skills 5');
  });

  it('reports a required creator field holding only blanks as the empty field it is', () => {
    const f = panelFixture();
    f.select('maya');
    f.click('[data-view-section="inventory"] [data-action="inventory-add"]');
    f.click('[data-action="picker-choose"][data-category="tool"]');
    f.click('[data-template="github"]');
    f.click('[data-action="creator-next"]');
    const name = f.$<HTMLInputElement>('[name="name"]')!;
    const reported: string[] = [];
    name.addEventListener('invalid', () => reported.push(name.name));
    name.value = '   ';
    f.click('[data-action="creator-next"]');
    expect(f.$('.wp-creator h3')!.textContent).toBe('Name and purpose');
    expect(reported).toEqual(['name']);
    expect(name.validity.valueMissing).toBe(true);
  });

  it('lists the worker\'s tasks newest first and opens the result dialog from a card', () => {
    const f = panelFixture();
    const older = f.tasks.create('Old task', 'old brief', 'development');
    Object.assign(older, { assignedWorkerId: 'alex', status: 'failed', createdAt: 1000 });
    const done = f.tasks.create('Fix Bug: crash', 'The brief', 'development', '/w/app');
    Object.assign(done, { assignedWorkerId: 'alex', status: 'completed', result: 'Done it.', completedAt: Date.now() });
    const other = f.tasks.create('Not Alex', '', 'research');
    other.assignedWorkerId = 'maya';
    f.select('alex');
    f.click('[data-view="work"]');
    expect(f.$('[data-view-section="work"] .wp-section-head span')!.textContent).toBe('2 jobs');
    const cards = f.$$('.wp-work-card');
    expect(cards.map((c) => c.querySelector('strong')!.textContent)).toEqual(['Fix Bug: crash', 'Old task']);
    expect(cards[0].title).toBe('Fix Bug: crash\nStatus: completed\nThe brief\nFolder: /w/app');
    expect(cards[1].querySelector('[data-action="forward-task"]')).toBeNull();
    cards[0].querySelector<HTMLElement>('.wp-link')!.click();
    const dialog = f.$('#result-dialog')!;
    expect(dialog.hidden).toBe(false);
    expect(dialog.querySelector('h2')!.textContent).toBe('Fix Bug: crash');
    expect(f.$('#result-worker')!.textContent).toBe('Produced by Alex');
    expect(f.$('#result-text')!.textContent).toBe('Done it.');
    expect(f.$('#result-workspace')!.textContent).toBe('/w/app');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(dialog.hidden).toBe(true);
    cards[1].click();
    // A failed task stored before failures kept their reason.
    expect(f.$('#result-text')!.textContent).toBe('Failed. No reason was recorded.');
    expect(f.$('#result-workspace-section')!.hidden).toBe(true);
  });

  it('forwards from the button inside a card without opening the card', () => {
    const f = panelFixture();
    const done = f.tasks.create('Fix Bug: crash', 'The brief', 'development');
    Object.assign(done, { assignedWorkerId: 'alex', status: 'completed', result: 'Done it.' });
    f.select('alex');
    f.prompts.push('maya');
    f.click('[data-action="forward-task"]');
    expect(f.panel.inbox.inboxFor('maya')).toHaveLength(1);
    expect(f.$('#result-dialog')!.hidden).toBe(true);
  });

  it('closes the category picker from its close button or a click beside its dialog, not from one inside it', () => {
    const f = panelFixture();
    f.select('maya');
    const open = () => f.click('[data-view-section="inventory"] [data-action="inventory-add"]');
    open();
    f.click('[data-picker] h3');
    expect(f.$('[data-picker]')).not.toBeNull();
    f.click('.wp-overlay');
    expect(f.$('[data-picker]')).toBeNull();
    open();
    f.click('[data-picker] [data-action="picker-close"]');
    expect(f.$('[data-picker]')).toBeNull();
  });
});

describe('changing the worker', () => {
  type Opener = (f: Fixture) => void;
  const openers: Record<string, Opener> = {
    'a brief': (f) => {
      openAction(f, 'alex', 'Testing');
      f.$<HTMLTextAreaElement>('[name="brief"]')!.value = 'half a brief';
    },
    'the inventory creator': (f) => {
      f.select('alex');
      f.click('[data-view-section="inventory"] [data-action="inventory-add"]');
      f.click('[data-action="picker-choose"][data-category="skill"]');
      f.click('[data-template="code-review"]');
      f.click('[data-action="creator-next"]');
    },
    'the category picker': (f) => {
      f.select('alex');
      f.click('[data-view-section="inventory"] [data-action="inventory-add"]');
    },
  };
  const changes: Record<string, (f: Fixture) => string> = {
    'a desk click': (f) => {
      f.bus.emit('WORKSTATION_SELECTED', 'content-desk');
      return 'sam';
    },
    "a desk's new employee": (f) => {
      // Alex's own desk keeps him, then the selector hands the desk to Maya.
      f.bus.emit('WORKSTATION_SELECTED', 'developer-desk');
      const select = f.$<HTMLSelectElement>('[data-employee-select]')!;
      select.value = 'maya';
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return 'maya';
    },
  };
  const cases = [
    ['a brief', 'a desk click'],
    ['the inventory creator', 'a desk click'],
    ['the category picker', 'a desk click'],
    ['a brief', "a desk's new employee"],
  ] as const;

  it.each(cases)('drops %s opened for the previous worker on %s', (opened, change) => {
    const f = panelFixture();
    openers[opened](f);
    const next = changes[change](f);
    expect(f.$('.wp-details')!.dataset.worker).toBe(next);
    expect(f.state().activeActionId).toBeNull();
    expect([f.$('[data-aside="composer"]'), f.$('[data-creator]'), f.$('[data-picker]')]).toEqual([null, null, null]);
    const profile = f.lanes.get(next)!;
    for (const view of ['inventory', 'skills', 'tools'] as const) {
      f.click(`[data-view="${view}"]`);
      expect(f.visibleSections()).toEqual([view]);
    }
    f.click('[data-view="inventory"]');
    const names = f.$$('[data-view-section="inventory"] [data-item-name]').map((e) => e.textContent);
    expect(names).toEqual(expect.arrayContaining(profile.skills.map((skill) => skill.name)));
    f.click('[data-view="skills"]');
    expect(f.$('[data-view-section="skills"]')!.textContent).toContain(profile.skills[0].name);
    // Nothing of Alex's comes back when he is shown again.
    f.select('alex');
    expect([f.$('[data-aside="composer"]'), f.$('[data-creator]'), f.$('[data-picker]')]).toEqual([null, null, null]);
  });

  it("keeps a brief when the desk clicked is the same worker's own", () => {
    const f = panelFixture();
    openAction(f, 'alex', 'Testing');
    f.bus.emit('WORKSTATION_SELECTED', 'developer-desk');
    expect(f.state().activeActionId).toBe('development.fix-bug');
    f.click('[data-view="inventory"]');
    expect(f.$('[data-aside="composer"]')!.hidden).toBe(false);
  });

  it('saves a created item under the worker it was made for', () => {
    const f = panelFixture();
    openers['the inventory creator'](f);
    // Whoever is shown when it is saved, the item belongs to Alex.
    f.state().selectedWorkerId = 'maya';
    f.state().creator!.step = 4;
    Object.assign(f.state().creator!.fields, { test: 'Review a diff', testStatus: 'passed' });
    f.panel.renderWorker();
    f.click('[data-action="creator-save"]');
    expect(JSON.parse(localStorage.getItem(SettingsKeys.customInventory('alex'))!)).toHaveLength(1);
    expect(localStorage.getItem(SettingsKeys.customInventory('maya'))).toBeNull();
  });
});

describe('workstation assignment', () => {
  it('connects an employee and removes the assignment with "Unassigned"', () => {
    const f = panelFixture();
    f.bus.emit('WORKSTATION_SELECTED', 'design-desk');
    const select = () => f.$<HTMLSelectElement>('[data-employee-select]')!;
    select().value = 'alex';
    select().dispatchEvent(new Event('change', { bubbles: true }));
    expect(f.workstations.getById('design-desk')!.assignedWorkerId).toBe('alex');
    expect(f.lanes.get('alex')!.defaultWorkstationId).toBe('design-desk');
    expect(f.lanes.get('lena')!.defaultWorkstationId).toBeUndefined();
    expect(f.$('.wp-identity h2')!.textContent).toBe('Alex');
    expect(f.toasts()).toEqual(['Alex connected to Design Desk']);
    expect(f.$('[data-view-section="overview"] .wp-preview-overlay small')!.textContent).toBe('Connected to Alex');

    const glowsBefore = f.selected.length;
    select().value = '';
    select().dispatchEvent(new Event('change', { bubbles: true }));
    expect(f.workstations.getById('design-desk')!.assignedWorkerId).toBeUndefined();
    expect(f.lanes.getAll().some((p) => p.defaultWorkstationId === 'design-desk')).toBe(false);
    expect(f.selected.length).toBe(glowsBefore);
    expect(f.toasts()).toContain('Workstation assignment removed');
    expect(JSON.parse(localStorage.getItem(SettingsKeys.workstationAssignments)!)['design-desk']).toBe('');
  });
});

describe('renders and previews', () => {
  it('coalesces a burst of office events into one render per frame', () => {
    const f = panelFixture();
    f.select('alex');
    const before = f.panel.renders.renders;
    for (let i = 0; i < 200; i++) {
      f.bus.emit('TOOL_EXECUTION_PROGRESS', { workerId: 'alex', toolId: 'codex-local', executionId: 'e', message: `${i}` });
    }
    expect(f.panel.renders.renders).toBe(before);
    expect(f.pendingFrames).toBe(1);
    f.flushFrames();
    expect(f.panel.renders.renders).toBe(before + 1);
  });

  it('keeps one preview while the subject stays and replaces it when the subject changes', () => {
    const f = panelFixture();
    f.select('alex');
    for (let i = 0; i < 10; i++) {
      f.bus.emit('WORKER_STATUS_CHANGED', { worker: f.workers.getById('alex')!.record, status: 'working' });
      f.flushFrames();
    }
    expect(f.previews).toMatchObject({ built: 1, live: 1, updated: 10 });
    f.select('maya');
    f.bus.emit('WORKSTATION_SELECTED', 'research-desk');
    expect(f.previews).toMatchObject({ built: 3, live: 1, disposed: 2 });
    f.click('#open-office-overview');
    expect(f.previews.live).toBe(0);
  });
});

describe('approvals', () => {
  function awaitingApproval(f: Fixture) {
    f.select('alex');
    f.bus.emit('WORKER_APPROVAL_REQUIRED', {
      workerId: 'alex',
      taskId: 't1',
      executionId: 'exec-1',
      approvalId: 'ap-1',
      message: 'Run `npm test`?',
    });
    f.workers.getById('alex')!.record.activity = 'Run `npm test`?';
    f.flushFrames();
  }

  it('shows the pending approval from the attention card and answers it through approve', async () => {
    const f = panelFixture();
    awaitingApproval(f);
    expect(f.$('.wp-attention strong')!.textContent).toBe('Action required');
    f.click('[data-action="attention-review"]');
    expect(f.$('.wp-approval-message')!.textContent).toBe('Run `npm test`?');
    f.click('[data-action="approval-approve"]');
    await new Promise((r) => setTimeout(r, 0));
    expect(f.approvals).toEqual([{ executionId: 'exec-1', approvalId: 'ap-1', approved: true }]);
    expect(f.toasts()).toEqual(['Approval sent']);
    expect(f.$('.wp-attention')).toBeNull();
  });

  it('opens the pending approval of a worker shown from elsewhere (a notification), and only selects one without', () => {
    const f = panelFixture();
    awaitingApproval(f);
    f.select('maya');
    f.flushFrames();
    f.panel.showWorker('alex');
    f.flushFrames();
    expect(f.$('.wp-approval-message')!.textContent).toBe('Run `npm test`?');
    f.panel.showWorker('maya');
    f.flushFrames();
    expect(f.$('.wp-details')!.dataset.worker).toBe('maya');
    expect(f.$('.wp-approval')).toBeNull();
  });

  it('keeps a pending approval in sight in the views where the attention card steps aside', () => {
    const f = panelFixture();
    awaitingApproval(f);
    for (const view of ['activity', 'work', 'overview']) {
      f.click(`[data-view="${view}"]`);
      expect(f.$<HTMLElement>('.wp-attention')!.hidden).toBe(false);
    }
    // A worker merely waiting after a failure keeps the usual rule.
    f.bus.emit('TASK_FAILED', { task: { id: 't1' } as never, error: 'x' });
    f.workers.getById('alex')!.setStatus('waiting');
    f.flushFrames();
    expect(f.$<HTMLElement>('.wp-attention')!.hidden).toBe(true);
  });

  it('keeps the approval open and says why when the answer fails', async () => {
    const f = panelFixture();
    awaitingApproval(f);
    f.failApprovals('Approval expired');
    f.click('[data-action="attention-review"]');
    f.click('[data-action="approval-reject"]');
    await new Promise((r) => setTimeout(r, 0));
    expect(f.toasts()).toEqual(['Approval expired']);
    expect(f.$('.wp-approval')).not.toBeNull();
    // The run ending drops the approval.
    f.bus.emit('TASK_FAILED', { task: { id: 't1' } as never, error: 'x' });
    f.flushFrames();
    expect(f.$('.wp-attention')).toBeNull();
  });
});

describe('dispose', () => {
  afterEach(() => vi.useRealTimers());

  it('runs the diagnostics refresh only while diagnostics are on', () => {
    vi.useFakeTimers();
    const f = panelFixture();
    f.select('alex');
    expect(vi.getTimerCount()).toBe(0);
    f.panel.setDebugEnabled(true);
    expect(vi.getTimerCount()).toBe(1);
    f.panel.setDebugEnabled(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('stops every timer, frame, subscription and listener the panel made', () => {
    vi.useFakeTimers();
    const f = panelFixture();
    f.select('alex');
    f.panel.setDebugEnabled(true);
    f.bus.emit('NOTIFY', { message: 'still showing', tone: 'info' });
    f.bus.emit('TOOL_EXECUTION_PROGRESS', { workerId: 'alex', toolId: 'codex-local', executionId: 'e', message: 'x' });
    expect(vi.getTimerCount()).toBe(2);
    expect(f.pendingFrames).toBe(1);
    expect(f.previews.live).toBe(1);

    f.panel.dispose();
    expect(vi.getTimerCount()).toBe(0);
    expect(f.pendingFrames).toBe(0);
    expect(f.previews.live).toBe(0);
    expect(f.toasts()).toEqual([]);
    expect(f.panelEl.children).toHaveLength(0);
    expect(f.$('.worker-hover-badge')).toBeNull();

    // The bus and the page no longer reach it.
    const renders = f.panel.renders.renders;
    f.bus.emit('WORKER_SELECTED', 'maya');
    f.bus.emit('NOTIFY', { message: 'after', tone: 'info' });
    f.bus.emit('METRICS_CHANGED');
    f.tasks.create('After', 'brief', 'research');
    expect(f.panel.renders.renders).toBe(renders);
    expect(f.toasts()).toEqual([]);
    expect(f.$('#metric-active')!.textContent).toBe('0');
    f.click('#worker-panel-toggle');
    expect(f.panelEl.classList.contains('collapsed')).toBe(false);
    expect(localStorage.getItem(SettingsKeys.workerPanelCollapsed)).toBeNull();
    f.click('#diagnostics-collapse');
    expect(localStorage.getItem(SettingsKeys.debugCollapsed)).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
    f.panel.dispose(); // a second call changes nothing
  });
});
