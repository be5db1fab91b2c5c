// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import type { CampaignOperation } from '@tellaro/protocol/campaigns';
import { campaignOperation, campaignRecord, fakeCampaignCompanion, type FakeCampaignStore } from '../../test-support/fake-campaign-companion';
import { panelFixture } from '../../test-support/panel-fixture';
import type { OfficeHub } from '../office-hub';
import { operationButtons } from './campaign-model';

beforeEach(() => localStorage.clear());

const settle = () => new Promise((done) => setTimeout(done, 0));

const campaign = campaignRecord;
const op = campaignOperation;

async function campaignsTab(initial: Partial<FakeCampaignStore>) {
  const companion = fakeCampaignCompanion(initial);
  const f = panelFixture({ hub: { api: companion.api } });
  f.click('[data-hub-tab="campaigns"]');
  await settle();
  return { ...f, companion, screen: () => f.$('[data-campaign-screen]')?.dataset.campaignScreen };
}

describe('operation actions', () => {
  it.each<[Partial<CampaignOperation>, boolean, string[]]>([
    [{ status: 'ready', result: undefined }, true, ['draft']],
    [{ status: 'awaiting_approval' }, false, ['edit', 'approve', 'reject', 'regenerate']],
    [{ status: 'drafted' }, true, ['edit', 'approve', 'reject', 'regenerate', 'test']],
    [{ status: 'approved' }, false, ['edit', 'reject', 'regenerate']],
    [{ status: 'approved' }, true, ['edit', 'reject', 'regenerate', 'test', 'send']],
    [{ status: 'completed' }, true, ['edit', 'regenerate', 'test', 'send']],
    [{ status: 'failed', result: undefined, error: 'boom' }, true, ['draft']],
    [{ status: 'rejected' }, false, ['draft', 'edit', 'regenerate']],
  ])('%o connected=%s offers %o', (change, connected, buttons) => {
    expect(operationButtons(op(change), connected)).toEqual(buttons);
  });

  it('approves, edits (an empty text too) and sends only after confirmation', async () => {
    const f = await campaignsTab({ campaigns: [campaign()], operations: [op()], connector: { connected: true, name: 'Telegram' } });
    const card = () => f.$('[data-operation="op1"]')!;
    expect(card().querySelector('.hub-op-result')!.textContent).toBe('Importer "v1" done.\nAll tests pass.');

    card().querySelector<HTMLElement>('[data-op-action="approve"]')!.click();
    await settle();
    f.prompts.push(null); // cancelled edit: nothing is sent
    card().querySelector<HTMLElement>('[data-op-action="edit"]')!.click();
    f.prompts.push('');
    card().querySelector<HTMLElement>('[data-op-action="edit"]')!.click();
    await settle();
    expect(f.companion.posts().map((r) => [r.path, r.body])).toEqual([
      ['/local-api/campaign-operations/op1/approve', {}],
      ['/local-api/campaign-operations/op1/edit', { content: '' }],
    ]);
    expect(f.toasts()).toEqual(['Operation updated', 'Operation updated']);

    f.companion.change({ operations: [op({ status: 'approved' })] });
    await (f.panel.hub as OfficeHub).sync.refresh(true);
    f.confirms.push(false);
    card().querySelector<HTMLElement>('[data-op-action="send"]')!.click();
    f.confirms.push(true);
    card().querySelector<HTMLElement>('[data-op-action="send"]')!.click();
    await settle();
    expect(f.companion.posts().slice(2).map((r) => [r.path, r.body])).toEqual([
      ['/local-api/campaign-operations/op1/deliver', { dryRun: false }],
    ]);
  });

  describe('a result longer than the state\'s preview', () => {
    // Past the preview and with characters outside the basic plane, so a cut by code unit would show.
    const whole = `Launch plan 🚀\n${'Week by week, channel by channel. '.repeat(40)}Signed off.`;

    it('the card shows its start marked as cut; an edit starts from the whole stored text and saves it whole', async () => {
      const f = await campaignsTab({ campaigns: [campaign()], operations: [op()] });
      f.companion.storeWholeResult('op1', whole);
      f.companion.change({});
      await (f.panel.hub as OfficeHub).sync.refresh(true);
      const shown = f.$('[data-operation="op1"] .hub-op-result')!.textContent!;
      expect(shown).toBe(`${Array.from(whole).slice(0, 360).join('')}…`);

      let prefill: string | undefined;
      f.prompts.push((text) => ((prefill = text), text ?? null)); // the user saves without changing anything
      f.click('[data-operation="op1"] [data-op-action="edit"]');
      await settle();
      expect(prefill).toBe(whole);
      f.prompts.push((text) => `${text}\nP.S. one more line`);
      f.click('[data-operation="op1"] [data-op-action="edit"]');
      await settle();
      expect(f.companion.posts().map((r) => r.body)).toEqual([{ content: whole }, { content: `${whole}\nP.S. one more line` }]);
    });

    it('when the whole text cannot be read, no prompt opens and nothing is saved', async () => {
      const f = await campaignsTab({ campaigns: [campaign()], operations: [op()] });
      f.companion.storeWholeResult('op1', whole);
      f.companion.answer('GET', '/local-api/campaigns/operations/op1/result', 503, { error: 'The companion is busy.' });
      f.prompts.push((text) => text ?? null);
      f.click('[data-operation="op1"] [data-op-action="edit"]');
      await settle();
      expect(f.asked).not.toContain('Edit campaign message');
      expect(f.companion.posts()).toEqual([]);
      expect(f.toasts()).toEqual(['The companion is busy.']);
    });
  });

  it('shows the companion\'s refusal as an info toast', async () => {
    const f = await campaignsTab({ campaigns: [campaign()], operations: [op({ status: 'approved' })], connector: { connected: true, name: 'Hook' } });
    f.companion.answer('POST', '/local-api/campaign-operations/op1/deliver', 409, { error: 'The campaign does not allow external delivery.' });
    f.click('[data-operation="op1"] [data-op-action="test"]');
    await settle();
    expect(f.toasts()).toEqual(['The campaign does not allow external delivery.']);
  });
});

describe('campaigns tab screens', () => {
  it('an active campaign without operations shows zero of zero and an empty bar', async () => {
    const f = await campaignsTab({ campaigns: [campaign()] });
    expect(f.screen()).toBe('active');
    expect(f.$('[data-progress-count]')!.textContent).toBe('0/0 complete');
    expect(f.$('.hub-bar span')!.getAttribute('style')).toBe('width:0%');
    expect(f.$('[data-campaign-chip]')!.textContent).toBe('● Campaign active · Stop');
    expect(f.$('[data-campaign-composer]')).toBeNull();
  });

  it('stops the active campaign after confirmation and opens the composer', async () => {
    const f = await campaignsTab({ campaigns: [campaign()] });
    f.click('[data-campaign-banner]'); // declined
    expect(f.companion.posts()).toEqual([]);
    f.confirms.push(true);
    f.click('[data-campaign-banner]');
    await settle();
    expect(f.asked.at(-1)).toBe('Stop “Ship the importer”? Completed results will remain saved, and you can immediately create a new campaign.');
    expect(f.companion.posts().map((r) => r.path)).toEqual(['/local-api/campaigns/c1/cancel']);
    expect(f.toasts()).toEqual(['Campaign stopped. Choose what to start next.']);
  });

  it('a completed latest campaign shows its completion screen and hides the composer until asked', async () => {
    const done = campaign({ status: 'completed', workspacePath: '/work/site', completedAt: '2026-12-02T10:00:00Z' });
    const f = await campaignsTab({
      campaigns: [done],
      operations: [
        op({ status: 'completed', artifactPath: '/work/site/quorvane-output/a.md' }),
        op({ id: 'op2', workerId: 'sam', status: 'completed' }),
        op({ id: 'op3', workerId: 'lena', status: 'rejected' }),
      ],
    });
    expect(f.screen()).toBe('finished');
    expect(f.$('[data-campaign-composer]')!.hidden).toBe(true);
    const figures = f.$$('[data-campaign-complete] .hub-figures strong').map((e) => e.textContent);
    expect(figures).toEqual(['2', '2', '1']);
    f.click('[data-campaign-complete] [data-view-work="op1"]'); // a button inside: no composer
    expect(f.screen()).toBe('finished');
    expect(f.$('#result-dialog')!.hidden).toBe(false);
    expect(f.$('#result-brief')!.textContent).toBe('Ship the importer\n\nImport old files.');
    f.$('[data-campaign-complete] h3')!.click(); // anywhere else on the screen
    expect(f.screen()).toBe('ready');
    expect(f.$('[data-campaign-composer]')!.hidden).toBe(false);
    expect(f.$('[data-campaign-banner]')).toBeNull(); // the banner hides while the composer is open
  });

  it('keeps the default campaign name until a template is chosen, and creates with what the form holds', async () => {
    const f = await campaignsTab({});
    expect(f.$<HTMLInputElement>('[name="campaign-title"]')!.value).toBe('Tellaro launch campaign');
    expect(f.$('[data-campaign-template="marketing"]')!.classList.contains('selected')).toBe(true);
    f.click('[data-action="campaign-create"]');
    expect(f.toasts()).toEqual(['Add a project name, objective, and output folder']);

    f.click('[data-campaign-template="software"]');
    expect(f.$<HTMLInputElement>('[name="campaign-title"]')!.value).toBe('Software build project');
    const folder = f.$<HTMLInputElement>('[name="campaign-folder"]')!;
    folder.value = ' /work/site ';
    folder.dispatchEvent(new Event('input'));
    f.click('[data-action="campaign-create"]');
    await settle();
    expect(f.companion.posts().map((r) => r.body)).toEqual([
      {
        campaignType: 'software',
        title: 'Software build project',
        objective: 'Plan, build, test, and document a working software feature.',
        workspacePath: '/work/site',
        mode: 'approval',
        allowExternalDelivery: false,
      },
    ]);
    expect(f.toasts().at(-1)).toBe('Project created and assigned across the office');
  });
});

describe('milestones tab', () => {
  it('lists newest first, with worker and campaign only where they are known', async () => {
    const companion = fakeCampaignCompanion({ campaigns: [campaign({ status: 'completed' })], operations: [op()] });
    companion.addMilestones([
      { id: 'm2', title: 'Old note', createdAt: '2026-12-03T10:00:00Z', source: 'import' },
      {
        id: 'm1',
        campaignId: 'c1',
        operationId: 'op1',
        campaignTitle: 'Ship the importer',
        workerId: 'alex',
        title: 'Importer',
        createdAt: '2026-12-01T10:00:00Z',
        content: 'x'.repeat(300),
        contentLength: 400,
      },
    ]);
    const f = panelFixture({ hub: { api: companion.api } });
    await settle();
    f.click('[data-hub-tab="milestones"]');
    expect(f.$('[data-hub-loading]')!.textContent).toBe('Loading milestone history…');
    await settle();
    const cards = f.$$('[data-milestone]');
    expect(cards.map((c) => c.dataset.milestone)).toEqual(['m2', 'm1']);
    expect(cards[0].textContent).toContain('Imported milestone');
    expect(cards[0].querySelector('[data-worker-chip]')).toBeNull();
    expect(cards[0].querySelector('[data-view-work]')).toBeNull();
    expect(cards[0].textContent).toContain('No preview available.');
    expect(cards[1].textContent).toContain('Ship the importer');
    expect(cards[1].querySelector('[data-worker-chip]')!.textContent).toBe('</> @alex');
    // The companion sent 300 of 400 characters: marked as cut, so it does not pass for the whole text.
    expect(cards[1].querySelector('p')!.textContent).toBe(`${'x'.repeat(300)}…`);
    expect(f.$$('.hub-figures strong').map((e) => e.textContent)).toEqual(['2', '1', '1']);

    // "View work" opens the operation from the campaign state in the result dialog.
    cards[1].querySelector<HTMLElement>('[data-view-work]')!.click();
    await settle();
    expect(f.$('#result-dialog')!.hidden).toBe(false);
    expect(f.$('#result-text')!.textContent).toBe('Importer "v1" done.\nAll tests pass.');
  });

  it('"View work" on an earlier campaign\'s milestone reads that operation; one the companion lost opens nothing', async () => {
    const companion = fakeCampaignCompanion({
      campaigns: [campaign({ id: 'c2', title: 'Newer' }), campaign({ status: 'completed', workspacePath: '/work/site' })],
      operations: [op({ status: 'completed' })],
    });
    const entry = { campaignId: 'c1', campaignTitle: 'Ship the importer', workerId: 'alex', title: 'Importer', createdAt: '2026-12-01T10:00:00Z' };
    companion.addMilestones([{ ...entry, id: 'm1', operationId: 'op1' }, { ...entry, id: 'm0', operationId: 'op-lost' }]);
    const f = panelFixture({ hub: { api: companion.api } });
    await settle();
    expect((f.panel.hub as OfficeHub).campaignState!.operations).toEqual([]); // the state holds the newer campaign's only
    f.click('[data-hub-tab="milestones"]');
    await settle();
    f.click('[data-milestone="m0"] [data-view-work]');
    await settle();
    expect(f.$('#result-dialog')!.hidden).toBe(true);
    expect(f.toasts()).toEqual([]);
    f.click('[data-milestone="m1"] [data-view-work]');
    await settle();
    expect(f.$('#result-dialog')!.hidden).toBe(false);
    expect(f.$('#result-brief')!.textContent).toBe('Ship the importer\n\nImport old files.');
    expect(f.$('#result-text')!.textContent).toBe('Importer "v1" done.\nAll tests pass.');
    const reads = companion.requests.map((r) => r.path).filter((p) => p.startsWith('/local-api/campaigns/operations/') && !p.endsWith('/result'));
    expect(reads).toEqual([
      '/local-api/campaigns/operations/op-lost',
      '/local-api/campaigns/operations/op1',
    ]);
  });

  it('the Campaigns tab shows the count and the newest eight from the state alone', async () => {
    const companion = fakeCampaignCompanion({ campaigns: [campaign({ status: 'completed' })] });
    companion.addMilestones(
      Array.from({ length: 10 }, (_, i) => ({ id: `m${i}`, title: `Result ${i}`, createdAt: `2026-12-${String(20 - i).padStart(2, '0')}T10:00:00Z` })),
    );
    const f = panelFixture({ hub: { api: companion.api } });
    f.click('[data-hub-tab="campaigns"]');
    await settle();
    const memory = f.$('[data-milestone-memory]')!;
    expect(memory.querySelector('.hub-tag')!.textContent).toBe('10 results');
    expect([...memory.querySelectorAll('.hub-memory-item strong')].map((e) => e.textContent)).toEqual(
      Array.from({ length: 8 }, (_, i) => `Result ${i}`),
    );
    expect(companion.milestonePolls()).toEqual([]);
  });
});
