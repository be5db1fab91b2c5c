// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { WORKER_OPERATIONS_LIMIT, type CampaignOperation } from '@tellaro/protocol/campaigns';
import { campaignOperation, campaignRecord, fakeCampaignCompanion } from '../../test-support/fake-campaign-companion';
import { panelFixture } from '../../test-support/panel-fixture';

beforeEach(() => localStorage.clear());

const settle = () => new Promise((done) => setTimeout(done, 0));

const job = (id: string, over: Partial<CampaignOperation> = {}) =>
  campaignOperation({ id, title: `Job ${id}`, status: 'completed', result: `Result of ${id}`, ...over });

/**
 * Alex's work: two jobs of the latest campaign (in the polled state) and one
 * of a campaign the companion no longer has (read with the work history).
 */
async function historyFixture(wholeResults: Record<string, string> = {}) {
  const companion = fakeCampaignCompanion({
    campaigns: [campaignRecord({ workspacePath: '/work/site' })],
    operations: [
      job('op-b', { campaignId: 'gone', result: undefined, error: 'interrupted by a restart', status: 'failed' }),
      job('op-a', { artifactPath: '/work/site/quorvane-output/a.md' }),
      job('op-c', { status: 'awaiting_approval' }),
      job('op-s', { workerId: 'sam' }),
    ],
  });
  for (const [id, whole] of Object.entries(wholeResults)) companion.storeWholeResult(id, whole);
  const f = panelFixture({ hub: { api: companion.api } });
  await settle(); // the hub's first state request
  f.select('alex');
  f.click('[data-view="work"]');
  await settle(); // the work history read
  return Object.assign(f, { companion });
}

describe('campaign jobs in the work history', () => {
  it('reads the worker\'s campaign work when the Work view opens, not with renders or polls', async () => {
    const companion = fakeCampaignCompanion({
      campaigns: [campaignRecord({ id: 'c2', title: 'Newer' }), campaignRecord({ status: 'completed' })],
      operations: [job('op-old'), job('op-new', { campaignId: 'c2', status: 'ready', result: undefined })],
    });
    const f = panelFixture({ hub: { api: companion.api } });
    await settle();
    f.select('alex');
    await settle();
    expect(companion.workReads()).toEqual([]);
    // The state holds the newest campaign's job only; the older one is not in the page yet.
    expect(f.$$('[data-action="job-card"]').map((c) => c.dataset.job)).toEqual(['op-new']);

    f.click('[data-view="work"]');
    await settle();
    expect(companion.workReads().map((r) => r.path)).toEqual(['/local-api/campaigns/operations?workerId=alex']);
    expect(f.$$('[data-action="job-card"]').map((c) => c.dataset.job)).toEqual(['op-old', 'op-new']);
    expect(f.$('[data-job="op-old"]')!.textContent).toContain('Ship the importer · completed');

    // A change in the latest campaign arrives with the state; renders and polls read no history.
    companion.change({ operations: [job('op-old'), job('op-new', { campaignId: 'c2', status: 'awaiting_approval' })] });
    await (f.panel.hub as unknown as { sync: { refresh(force: boolean): Promise<void> } }).sync.refresh(true);
    f.panel.renderWorker();
    expect(f.$('[data-job="op-new"]')!.textContent).toContain('Newer · awaiting approval');
    expect(companion.workReads()).toHaveLength(1);

    // Another worker in the Work view: that worker's work is read once.
    f.select('sam');
    f.select('sam');
    await settle();
    expect(companion.workReads().map((r) => r.path).slice(1)).toEqual(['/local-api/campaigns/operations?workerId=sam']);
  });

  it('counts the worker\'s older jobs the bounded history leaves out', async () => {
    const companion = fakeCampaignCompanion({
      campaigns: [campaignRecord({ status: 'completed' })],
      operations: Array.from({ length: WORKER_OPERATIONS_LIMIT + 3 }, (_, i) => job(`op-${String(i).padStart(3, '0')}`)),
    });
    const f = panelFixture({ hub: { api: companion.api } });
    await settle();
    f.select('alex');
    f.click('[data-view="work"]');
    await settle();
    expect(f.$$('[data-action="job-card"]')).toHaveLength(WORKER_OPERATIONS_LIMIT + 3); // the latest campaign's, from the state
    companion.change({ campaigns: [campaignRecord({ id: 'c2', title: 'Newer' }), ...companion.state.campaigns] });
    await (f.panel.hub as unknown as { sync: { refresh(force: boolean): Promise<void> } }).sync.refresh(true);
    f.click('[data-view="work"]');
    await settle();
    expect(f.$$('[data-action="job-card"]')).toHaveLength(WORKER_OPERATIONS_LIMIT);
    expect(f.$('[data-view-section="work"] .wp-section-head span')!.textContent).toBe(`${WORKER_OPERATIONS_LIMIT + 3} jobs`);
  });

  it('lists the worker\'s jobs after its tasks, ids descending, forwarding only finished ones', async () => {
    const f = await historyFixture();
    f.tasks.create('A task', 'brief', 'development', '/work/app');
    const task = f.tasks.getAll()[0];
    Object.assign(task, { assignedWorkerId: 'alex' });
    f.tasks.update(task);
    f.select('alex');
    expect(f.$('[data-view-section="work"] .wp-section-head span')!.textContent).toBe('4 jobs');
    expect(f.$$('[data-action="job-card"]').map((c) => c.dataset.job)).toEqual(['op-c', 'op-b', 'op-a']);
    expect(f.$$('[data-action="forward-job"]').map((c) => c.dataset.job)).toEqual(['op-a']);
    expect(f.$('[data-job="op-b"]')!.textContent).toContain('Campaign · failed');
  });

  it('opens a job in the result dialog with its campaign brief and project folder', async () => {
    const f = await historyFixture();
    f.click('[data-action="job-card"][data-job="op-a"]');
    expect(f.$('#result-dialog h2')!.textContent).toBe('Job op-a');
    expect(f.$('#result-worker')!.textContent).toBe('Produced by Alex');
    expect(f.$('#result-time')!.textContent).toBe('Campaign job');
    expect(f.$('#result-brief')!.textContent).toBe('Ship the importer\n\nImport old files.');
    expect(f.$('#result-workspace')!.textContent).toBe('/work/site/quorvane-output/a.md');
    expect(f.$('#result-workspace-section [data-action="open-folder"]')!.textContent).toBe('Open project folder');
    expect(f.$('#result-text')!.textContent).toBe('Result of op-a');

    f.click('[data-action="job-card"][data-job="op-b"]'); // campaign gone: no folder, the error as result
    expect(f.$('#result-brief')!.textContent).toBe('Campaign\n\nNo campaign objective recorded.');
    expect(f.$<HTMLElement>('#result-workspace-section')!.hidden).toBe(true);
    expect(f.$('#result-text')!.textContent).toBe('interrupted by a restart');
  });

  it('forwards a job to a coworker with its artifact and the campaign folder for the handoff', async () => {
    const f = await historyFixture();
    f.prompts.push('@Sam', 'Write the announcement');
    f.confirms.push(true);
    f.click('[data-action="forward-job"][data-job="op-a"]');
    await settle(); // the whole result is read from the companion first
    const [item] = f.panel.inbox.inboxFor('sam');
    expect(item).toMatchObject({ title: 'Job op-a', content: 'Result of op-a', path: '/work/site/quorvane-output/a.md', sourceTaskId: 'op-a' });
    expect(f.asked.at(-1)).toBe('What should the coworker do with this context?');
    expect(f.onTaskCalls[0]).toMatchObject({ title: 'Handoff: Write the announcement', workspacePath: '/work/site', workerId: 'sam' });
  });

  describe('a result longer than the state\'s preview', () => {
    const whole = `Findings "v2" {draft}\n${'One finding per line, with its source. '.repeat(30)}End of report.`;
    const preview = `${Array.from(whole).slice(0, 360).join('')}…`;

    it('the dialog opens with the marked start and shows the whole text once it arrives', async () => {
      const f = await historyFixture({ 'op-a': whole });
      expect(f.$('[data-job="op-a"]')!.getAttribute('title')).toContain(preview);
      f.click('[data-action="job-card"][data-job="op-a"]');
      expect(f.$('#result-text')!.textContent).toBe(preview);
      await settle();
      expect(f.$('#result-text')!.textContent).toBe(whole);
    });

    it('a job of an earlier campaign comes with the work history read and is forwardable with its whole text', async () => {
      const f = await historyFixture();
      f.companion.change({ operations: [job('op-old', { campaignId: 'gone' }), ...f.companion.state.operations] });
      f.companion.storeWholeResult('op-old', whole);
      f.click('[data-view="work"]'); // opened again: read again
      await settle();
      expect(f.$$('[data-action="forward-job"]').map((c) => c.dataset.job)).toContain('op-old');
      f.click('[data-action="job-card"][data-job="op-old"]');
      expect(f.$('#result-text')!.textContent).toBe(preview);
      await settle();
      expect(f.$('#result-text')!.textContent).toBe(whole);
    });

    it('a whole text arriving after the dialog moved on to another job stays out of it', async () => {
      const f = await historyFixture({ 'op-a': whole });
      f.click('[data-action="job-card"][data-job="op-a"]');
      f.click('[data-action="job-card"][data-job="op-c"]');
      await settle();
      expect(f.$('#result-dialog h2')!.textContent).toBe('Job op-c');
      expect(f.$('#result-text')!.textContent).toBe('Result of op-c');
    });

    it('forwarding hands on the whole text; when it cannot be read, nothing is forwarded', async () => {
      const f = await historyFixture({ 'op-a': whole });
      f.prompts.push('@Sam');
      f.confirms.push(false);
      f.click('[data-action="forward-job"][data-job="op-a"]');
      await settle();
      expect(f.panel.inbox.inboxFor('sam').map((item) => item.content)).toEqual([whole]);

      f.companion.answer('GET', '/local-api/campaigns/operations/op-a/result', 500, { error: 'The database is locked.' });
      f.prompts.push('@Sam');
      f.click('[data-action="forward-job"][data-job="op-a"]');
      await settle();
      expect(f.panel.inbox.inboxFor('sam')).toHaveLength(1);
      expect(f.toasts()).toContain('The database is locked.');
    });
  });
});
