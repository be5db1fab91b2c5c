// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsKeys } from '../core/settings';
import { campaignRecord, fakeCampaignCompanion } from '../test-support/fake-campaign-companion';
import { panelFixture } from '../test-support/panel-fixture';
import type { OfficeHub } from './office-hub';

beforeEach(() => {
  localStorage.clear();
  setVisibility('visible');
});

const settle = () => new Promise((done) => setTimeout(done, 0));

function setVisibility(value: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { value, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}

/** A panel with the hub whose poll timer the test fires by hand. */
function hubFixture(companion = fakeCampaignCompanion()) {
  const timers = new Map<number, () => void>();
  let next = 0;
  const f = panelFixture({
    hub: {
      api: companion.api,
      poll: {
        setTimer: (cb) => {
          timers.set(++next, cb);
          return next;
        },
        clearTimer: (handle) => timers.delete(handle as number),
      },
    },
  });
  const hub = f.panel.hub as OfficeHub;
  return {
    ...f,
    hub,
    companion,
    /** Poll timers alive now. */
    pollTimers: () => timers.size,
    async firePoll() {
      for (const cb of [...timers.values()]) cb();
      await settle();
    },
    tab(id: string) {
      f.click(`[data-hub-tab="${id}"]`);
    },
    type(selector: string, value: string) {
      const field = f.$<HTMLInputElement>(selector)!;
      field.value = value;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    },
  };
}

const activeCampaign = campaignRecord();

describe('office hub frame', () => {
  it('shows the header, the tabs whose content exists, and the lanes and workstations', () => {
    const f = hubFixture();
    expect(f.$('[data-hub-title]')!.textContent).toBe('Tellaro');
    expect(f.$('[data-hub-subtitle]')!.textContent).toBe('Spatial controller for real AI execution');
    expect(f.$$('[data-hub-tab]').map((t) => t.dataset.hubTab)).toEqual([
      'overview',
      'campaigns',
      'milestones',
      'employees',
      'workstations',
      'settings',
    ]);
    expect(f.$('[data-no-runtime]')).not.toBeNull();
    expect(f.$('[data-runtime-count]')!.textContent).toBe('0');
    expect(f.previews.live).toBe(1); // the office picture holds the panel's one preview

    f.tab('employees');
    expect(f.previews.live).toBe(0);
    const lanes = f.$$('[data-hub-employees] [data-worker-id]');
    expect(lanes.map((l) => l.dataset.workerId)).toEqual(f.lanes.getAll().map((p) => p.id));
    lanes.find((l) => l.dataset.workerId === 'jordan')!.click();
    expect(f.$('.wp-details')!.dataset.worker).toBe('jordan');

    // The Office button brings the hub back on its Overview.
    f.click('#open-office-overview');
    expect(f.$('[data-office-hub]')!.dataset.hubTabShown).toBe('overview');
    f.tab('workstations');
    const first = f.workstations.getAll()[0];
    f.click(`[data-workstation-id="${first.id}"]`);
    expect(f.state().selectedWorkstationId).toBe(first.id);
  });

  it('opens the lane creator from the Employees tab and lists the connected runtimes on the Overview', async () => {
    const runtimes = [{ id: 'codex-1', name: 'Codex', status: 'connected', version: '0.98.0', projectPath: '/home/u/app' }];
    const f = panelFixture({ hub: { api: fakeCampaignCompanion().api, poll: { setTimer: () => 0, clearTimer: () => {} }, runtimeConnections: () => runtimes } });
    expect(f.$('[data-runtime-count]')!.textContent).toBe('1');
    expect(f.$('[data-runtime="codex-1"]')!.textContent).toContain('Codex · 0.98.0');
    expect(f.$('[data-runtime="codex-1"]')!.textContent).toContain('/home/u/app');
    expect(f.$('[data-no-runtime]')).toBeNull();

    f.click('[data-hub-tab="employees"]');
    const cards = f.$$('[data-hub-employees] .hub-card');
    expect(cards.at(-1)!.textContent).toContain('Add execution lane');
    cards.at(-1)!.click();
    await vi.waitFor(() => expect(f.$('[data-creator-step]')?.dataset.creatorStep).toBe('0')); // loaded at its first opening
  });

  it('keeps typed profile values through bus-driven re-renders, and saves them trimmed', () => {
    const f = hubFixture();
    f.click('[data-action="edit-office-profile"]'); // "•••" opens the Settings tab
    expect(f.$<HTMLInputElement>('[name="office-name"]')!.value).toBe('Tellaro');
    f.type('[name="office-name"]', '  North Office ');
    f.type('[name="office-mission"]', 'Ship weekly');
    // A worker's status change re-renders the panel in the next frame.
    f.workers.getById('alex')!.setStatus('working' as never);
    f.flushFrames();
    expect(f.$<HTMLInputElement>('[name="office-name"]')!.value).toBe('  North Office ');
    expect(f.$<HTMLTextAreaElement>('[name="office-mission"]')!.value).toBe('Ship weekly');
    // Even a new field element (the tab left and shown again) gets the typed text.
    f.tab('overview');
    f.tab('settings');
    expect(f.$<HTMLInputElement>('[name="office-name"]')!.value).toBe('  North Office ');

    f.click('[data-action="save-office-profile"]');
    expect(f.settings.readText(SettingsKeys.officeName)).toBe('North Office');
    expect(f.settings.readText(SettingsKeys.mission)).toBe('Ship weekly');
    expect(f.settings.readText(SettingsKeys.company)).toBe('');
    expect(f.$('[data-hub-title]')!.textContent).toBe('North Office');
    expect(f.toasts()).toEqual(['Office profile saved']);

    // An empty name: the header falls back, the field stays empty.
    f.type('[name="office-name"]', '');
    f.click('[data-action="save-office-profile"]');
    expect(f.$('[data-hub-title]')!.textContent).toBe('Tellaro');
    expect(f.$<HTMLInputElement>('[name="office-name"]')!.value).toBe('');
  });
});

describe('campaign state polling', () => {
  it('has the desktop notifications switch on by default, and keeps it off once switched off', () => {
    const f = hubFixture();
    f.tab('settings');
    const toggle = () => f.$<HTMLInputElement>('[name="desktop-notifications"]')!;
    expect(toggle().checked).toBe(true);
    toggle().checked = false;
    toggle().dispatchEvent(new Event('change', { bubbles: true }));
    expect(f.settings.readText(SettingsKeys.desktopNotifications)).toBe('off');
    f.tab('overview');
    f.tab('settings');
    expect(toggle().checked).toBe(false);
    toggle().checked = true;
    toggle().dispatchEvent(new Event('change', { bubbles: true }));
    expect(f.settings.readText(SettingsKeys.desktopNotifications)).toBe('on');
  });

  it('polls only while the Campaigns tab is on screen in a visible page', async () => {
    const f = hubFixture();
    await settle();
    expect(f.pollTimers()).toBe(0); // Overview
    f.tab('campaigns');
    expect(f.pollTimers()).toBe(1);
    f.tab('milestones'); // its own poll, of its own route
    expect(f.pollTimers()).toBe(1);
    await settle();
    const statePolls = f.companion.statePolls().length;
    await f.firePoll();
    expect(f.companion.statePolls().length).toBe(statePolls);
    f.tab('campaigns');
    setVisibility('hidden');
    expect(f.pollTimers()).toBe(0);
    setVisibility('visible');
    expect(f.pollTimers()).toBe(1);
    f.select('maya'); // a worker's details take the region
    expect(f.pollTimers()).toBe(0);
    f.click('#open-office-overview');
    expect(f.pollTimers()).toBe(0);
    f.tab('campaigns');
    expect(f.pollTimers()).toBe(1);
    f.panel.dispose();
    expect(f.pollTimers()).toBe(0);
  });

  it('an unchanged state (304) renders nothing; a changed one renders once', async () => {
    const f = hubFixture(fakeCampaignCompanion({ campaigns: [activeCampaign] }));
    f.tab('campaigns');
    await settle();
    expect(f.$('[data-campaign-screen]')!.dataset.campaignScreen).toBe('active');
    const banner = f.$('[data-campaign-banner]');
    const renders = f.hub.renders;
    const polls = f.companion.statePolls().length;

    await f.firePoll();
    await f.firePoll();
    const later = f.companion.statePolls().slice(polls);
    expect(later.map((r) => r.ifNoneMatch)).toEqual(['"campaigns-1"', '"campaigns-1"']);
    expect(f.hub.renders).toBe(renders);
    expect(f.$('[data-campaign-banner]')).toBe(banner);

    f.companion.change({ campaigns: [{ ...activeCampaign, title: 'Ship the exporter' }] });
    await f.firePoll();
    expect(f.hub.renders).toBe(renders + 1);
    expect(f.$('[data-campaign-banner] h2')!.textContent).toBe('Ship the exporter');
  });

  it('where the page cannot read the entity tag, an answer with the same version renders nothing', async () => {
    const f = hubFixture(fakeCampaignCompanion({ campaigns: [activeCampaign] }, { exposeEtag: false }));
    f.tab('campaigns');
    await settle();
    const renders = f.hub.renders;
    await f.firePoll();
    expect(f.companion.statePolls().at(-1)!.ifNoneMatch).toBeNull();
    expect(f.hub.renders).toBe(renders);
  });

  it('keeps composer values typed before a changed state re-renders the tab', async () => {
    const f = hubFixture();
    f.tab('campaigns');
    await settle();
    f.type('[name="campaign-objective"]', 'Grow the mailing list');
    f.type('[name="campaign-folder"]', '/work/site');
    f.companion.addMilestones([{ id: 'm1', title: 'Imported', createdAt: '2026-01-01' }]);
    await f.firePoll();
    expect(f.$('[data-milestone-memory]')!.textContent).toContain('Imported');
    expect(f.$<HTMLTextAreaElement>('[name="campaign-objective"]')!.value).toBe('Grow the mailing list');
    expect(f.$<HTMLInputElement>('[name="campaign-folder"]')!.value).toBe('/work/site');
  });

  it('a failing state request keeps the last state and toasts only when asked by the user', async () => {
    const companion = fakeCampaignCompanion({ campaigns: [activeCampaign] });
    const f = hubFixture(companion);
    f.tab('campaigns');
    await settle();
    companion.answer('GET', '/local-api/campaigns/state', 503, { error: 'down' });
    await f.firePoll();
    expect(f.toasts()).toEqual([]);
    expect(f.hub.campaignState?.campaigns[0].title).toBe('Ship the importer');
    await f.hub.sync.refresh(false);
    expect(f.toasts()).toEqual(['Campaign companion is unavailable']);
  });
});

describe('milestone timeline polling', () => {
  const entry = (id: string, title: string) => ({ id, title, createdAt: `2026-12-0${id.slice(1)}T10:00:00Z` });

  it('polls its own route only while the Milestones tab is on screen in a visible page, and renders only a change', async () => {
    const companion = fakeCampaignCompanion({ campaigns: [activeCampaign] });
    companion.addMilestones([entry('m1', 'First result')]);
    const f = hubFixture(companion);
    await settle();
    expect(companion.milestonePolls()).toEqual([]); // not fetched before the tab is shown
    f.tab('milestones');
    await settle();
    expect(f.$$('[data-milestone]').map((c) => c.dataset.milestone)).toEqual(['m1']);
    expect(f.pollTimers()).toBe(1);

    const renders = f.hub.renders;
    const seen = companion.milestonePolls().length;
    await f.firePoll();
    await f.firePoll();
    expect(companion.milestonePolls().slice(seen).map((r) => r.ifNoneMatch)).toEqual(['"milestones-2"', '"milestones-2"']);
    expect(f.hub.renders).toBe(renders);

    // A campaign change alone leaves the timeline's version, and the tab, as they are.
    companion.change({ campaigns: [campaignRecord({ title: 'Renamed elsewhere' })] });
    await f.firePoll();
    expect(f.hub.renders).toBe(renders);

    companion.addMilestones([entry('m2', 'Second result')]);
    await f.firePoll();
    expect(f.hub.renders).toBe(renders + 1);
    expect(f.$$('[data-milestone]').map((c) => c.dataset.milestone)).toEqual(['m2', 'm1']);
    expect(f.$('[data-milestone-count]')!.textContent).toBe('⚑ 2');
    // A new milestone changed the campaign state too: it is fetched once, so "View work" and the memory list agree.
    expect(f.hub.campaignState?.milestoneCount).toBe(2);

    setVisibility('hidden');
    expect(f.pollTimers()).toBe(0);
    setVisibility('visible');
    expect(f.pollTimers()).toBe(1);
    f.tab('overview');
    expect(f.pollTimers()).toBe(0);
  });

  it('a failing timeline request keeps the last timeline and toasts only when the user is waiting for it', async () => {
    const companion = fakeCampaignCompanion();
    companion.answer('GET', '/local-api/campaigns/milestones', 503, { error: 'down' });
    const f = hubFixture(companion);
    f.tab('milestones');
    await settle();
    // The tab click asks silently; the loading placeholder asks once, out loud.
    expect(f.$('[data-hub-loading]')!.textContent).toBe('Loading milestone history…');
    expect(f.toasts()).toEqual(['Unable to load milestones']);
    await f.firePoll();
    expect(f.toasts()).toEqual(['Unable to load milestones']);
  });
});
