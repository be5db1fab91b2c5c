// The office hub's campaign console end to end: the built office in Chromium,
// the real companion running the real Codex CLI against the fake model, and a
// local HTTP receiver standing in for a webhook endpoint.
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Response } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { message } from '../fake-model/server.ts';
import { afterCodex, nextToast, openPanelOffice, selectWorker, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
let receiver: Server;
let receiverUrl: string;
const received: { method: string; url: string; headers: IncomingHttpHeaders; body: string }[] = [];
/** Every JSON answer of the local API the page read, with its status. */
const answers: { url: string; status: number; body: string }[] = [];
const LONG = { timeout: 90_000 };
const TOKEN = 'tok-e2e-Zq81-never-shown';
// Quotes, a new line and braces: the delivered JSON must still carry this text exactly. Longer than
// the state's preview, so the card shows its start and the dialog and the delivery need the whole text.
const RESULT = `Requirements: "one click" {no forms}\nShip behind a flag.\n${'Acceptance: each step is checked by a test. '.repeat(12)}Done 🚀`;
const PREVIEW = `${Array.from(RESULT).slice(0, 360).join('')}…`;

beforeAll(async () => {
  receiver = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      received.push({ method: req.method ?? '', url: req.url ?? '', headers: req.headers, body });
      res.writeHead(200, { 'content-type': 'application/json' }).end('{"ok":true}');
    });
  });
  await new Promise<void>((done) => receiver.listen(0, '127.0.0.1', done));
  receiverUrl = `http://127.0.0.1:${(receiver.address() as AddressInfo).port}/hook`;
  office = await openPanelOffice();
  office.page.on('response', (response: Response) => {
    if (!response.url().includes('/local-api/')) return;
    if (!(response.headers()['content-type'] ?? '').includes('application/json')) {
      answers.push({ url: response.url(), status: response.status(), body: '' });
      return;
    }
    void response
      .text()
      .then((body) => answers.push({ url: response.url(), status: response.status(), body }))
      .catch(() => {});
  });
});

afterAll(async () => {
  await office?.stop();
  receiver?.close();
});

const statusOf = (office: PanelOffice, title: string) =>
  office.page.locator('[data-operation]', { hasText: title }).locator('[data-op-status]').textContent();

describe('campaigns in the office hub', () => {
  it('creates a Build Software campaign in approval mode, runs a stage through Codex and keeps the approved result as a milestone', async () => {
    const { page, companion } = office;
    companion.fakeModel.enqueueFor('Write the requirements and plan', message(RESULT));

    await page.click('[data-office-hub] [data-hub-tab="campaigns"]');
    await page.waitForSelector('[data-campaign-screen="ready"]');
    await page.click('[data-campaign-template="software"]');
    expect(await page.inputValue('[name="campaign-title"]')).toBe('Software build project');
    await page.click('[data-action="campaign-browse"]');
    await expect.poll(() => page.inputValue('[name="campaign-folder"]'), LONG).toBe(office.project);
    expect(await page.inputValue('[name="campaign-mode"]')).toBe('approval');
    await page.check('[name="campaign-delivery"]'); // the Send later in this file is a live delivery
    await office.shot('campaign-1-composer');
    const created = await nextToast(page, 'Project created and assigned across the office');
    await page.click('[data-action="campaign-create"]');
    await created.waitFor();
    await page.waitForSelector('[data-campaign-screen="active"]', LONG);
    expect(await page.textContent('[data-campaign-banner] h2')).toBe('Software build project');
    expect(await page.textContent('[data-project-binding]')).toContain(`Project · ${office.project}`);

    await page.click('[data-action="campaign-step"]');
    const title = 'Write the requirements and plan';
    await afterCodex(office, expect.poll(() => statusOf(office, title), LONG).toBe('awaiting approval'));
    const card = page.locator('[data-operation]', { hasText: title });
    expect(await card.locator('.hub-op-result').textContent()).toBe(PREVIEW);
    expect(await page.textContent('[data-progress-count]')).toBe('0/5 complete');
    await office.shot('campaign-2-awaiting-approval');

    // Nothing changed since: the 2-second polls are answered 304 and leave the tab as it is.
    const polls = () => answers.filter((a) => a.url.endsWith('/local-api/campaigns/state'));
    const before = polls().length;
    await expect.poll(() => polls().slice(before).filter((a) => a.status === 304).length, { timeout: 10_000 }).toBeGreaterThanOrEqual(2);

    // Approval mode: the next stage waits for this result, and says so.
    const waits = await nextToast(page, '1 result waits for your approval.');
    await page.click('[data-action="campaign-step"]');
    await waits.waitFor();
    expect(await statusOf(office, 'Build the feature')).toBe('ready');
    // An edit that empties the result is refused and the result stays.
    office.answerDialogs('');
    const refused = await nextToast(page, 'An edit cannot leave the result empty; the previous result is kept.');
    await card.locator('[data-op-action="edit"]').click();
    await refused.waitFor();
    expect(await card.locator('[data-op-action="approve"]').count()).toBe(1);
    expect(await card.locator('.hub-op-result').textContent()).toBe(PREVIEW);

    // Those two refusals are the only failed requests the page made.
    expect(office.errors.filter((e) => e.startsWith('409 ') || e.startsWith('400 ')).map((e) => e.replace(/^(\d+) .*\/(\w+)$/, '$1 $2'))).toEqual(['409 tick', '400 edit']);
    office.errors.length = 0;

    await card.locator('[data-op-action="approve"]').click();
    await expect.poll(() => statusOf(office, title), LONG).toBe('completed');
    expect(await page.textContent('[data-progress-count]')).toBe('1/5 complete');
    companion.fakeModel.enqueueFor('Build the feature', message('Built on the approved plan.'));
    await page.click('[data-action="campaign-step"]');
    await afterCodex(office, expect.poll(() => statusOf(office, 'Build the feature'), LONG).toBe('awaiting approval'));
    // The Campaigns tab's memory list comes with the state; the timeline is not fetched for it.
    expect(await page.textContent('[data-milestone-memory] .hub-tag')).toBe('1 results');
    const timelinePolls = () => answers.filter((a) => a.url.endsWith('/local-api/campaigns/milestones'));
    expect(timelinePolls()).toEqual([]);

    await page.click('[data-hub-tab="milestones"]');
    const milestone = page.locator('[data-milestone]', { hasText: title });
    await milestone.waitFor();
    expect(await milestone.textContent()).toContain('Software build project');
    expect(await milestone.locator('[data-worker-chip]').textContent()).toBe('↻ @jordan');
    await office.shot('campaign-3-milestones');
    // The Milestones tab polls its own route, answered 304 while the timeline is unchanged; the state is not polled.
    const unchangedTimeline = (since: number) => timelinePolls().slice(since).filter((a) => a.status === 304).length;
    await expect.poll(() => unchangedTimeline(0), { timeout: 10_000 }).toBeGreaterThanOrEqual(1);
    const statePolls = polls().length;
    const seen = timelinePolls().length;
    await expect.poll(() => unchangedTimeline(seen), { timeout: 10_000 }).toBeGreaterThanOrEqual(2);
    expect(polls().length).toBe(statePolls);
    await milestone.locator('[data-view-work]').click();
    await page.waitForSelector('#result-dialog:not([hidden])');
    await expect.poll(() => page.textContent('#result-text')).toBe(RESULT);
    expect(await page.textContent('#result-worker')).toBe('Produced by Justin');
    await page.click('#result-close');
  });

  it('connects a webhook whose safe test reaches nothing, then sends the approved result once with its token', async () => {
    const { page, companion } = office;
    await page.click('[data-hub-tab="campaigns"]');
    await page.waitForSelector('[data-connector-card][data-connected="false"]');
    await page.click('[data-action="webhook-open"]');
    await page.click('[data-webhook-template="generic"]');
    await page.fill('[data-webhook-creator] [name="url"]', receiverUrl);
    await page.selectOption('[data-webhook-creator] [name="authMode"]', 'bearer');
    await page.fill('[data-webhook-creator] [name="headerValue"]', TOKEN);
    await page.click('[data-action="webhook-next"]');
    expect(await page.inputValue('[data-webhook-creator] [name="payloadTemplate"]')).toBe('{"content":"{{task_content}}"}');
    await page.click('[data-action="webhook-next"]');
    expect(await page.textContent('[data-review="endpoint"]')).toBe(new URL(receiverUrl).host);
    expect(await page.isDisabled('[data-action="webhook-save"]')).toBe(true);
    await page.click('[data-action="webhook-test"]');
    await page.waitForSelector('[data-action="webhook-test"].passed');
    expect(await page.textContent('[data-test-summary]')).toBe(`POST · ${new URL(receiverUrl).host} · payload valid · no message sent`);
    expect(received).toEqual([]);
    await office.shot('campaign-4-webhook-tested');

    const saved = await nextToast(page, 'Webhook saved securely in the local companion');
    await page.click('[data-action="webhook-save"]');
    await saved.waitFor();
    expect(await page.locator('[data-webhook-creator]').count()).toBe(0);
    await page.waitForSelector('[data-connector-card][data-connected="true"]');
    expect(await page.textContent('[data-connector-card] strong')).toBe('Generic Webhook delivery connection');

    const card = page.locator('[data-operation]', { hasText: 'Write the requirements and plan' });
    const tested = await nextToast(page, 'Webhook payload test passed without sending');
    await card.locator('[data-op-action="test"]').click();
    await tested.waitFor();
    expect(received).toEqual([]);

    office.answerDialogs(true); // "This performs a real external delivery."
    const sent = await nextToast(page, 'Message sent through the connected webhook');
    await card.locator('[data-op-action="send"]').click();
    await afterCodex(office, sent.waitFor(LONG));
    expect(received).toHaveLength(1);
    expect(received[0]).toMatchObject({ method: 'POST', url: '/hook' });
    expect(received[0].headers.authorization).toBe(`Bearer ${TOKEN}`);
    expect(JSON.parse(received[0].body)).toEqual({ content: RESULT });
    await office.shot('campaign-5-sent');

    // The secret went to the endpoint and nowhere else: no log line, no answer the page read.
    expect(companion.logs()).not.toContain(TOKEN);
    expect(answers.length).toBeGreaterThan(0);
    expect(answers.filter((a) => a.body.includes(TOKEN))).toEqual([]);
    expect(office.errors).toEqual([]);
  });

  it('keeps an earlier campaign\'s work in the worker\'s history once a newer campaign runs', async () => {
    const { page } = office;
    await page.click('[data-hub-tab="campaigns"]');
    office.answerDialogs(true); // "Stop “Software build project”? …"
    const stopped = await nextToast(page, 'Campaign stopped. Choose what to start next.');
    await page.click('[data-campaign-banner]');
    await stopped.waitFor();
    await page.click('[data-campaign-template="document"]');
    expect(await page.inputValue('[name="campaign-folder"]')).toBe(office.project);
    const created = await nextToast(page, 'Project created and assigned across the office');
    await page.click('[data-action="campaign-create"]');
    await created.waitFor();
    await page.waitForSelector('[data-campaign-screen="active"]', LONG);
    // The state now carries the new campaign's operations only; the earlier one is a campaign entry with its figures.
    const latestState = () => answers.filter((a) => a.url.endsWith('/local-api/campaigns/state') && a.status === 200).at(-1)?.body ?? '';
    await expect.poll(latestState).toContain('Review the document');
    const state = JSON.parse(latestState());
    expect(state.operations.map((o: { title: string }) => o.title)).not.toContain('Write the requirements and plan');
    expect(state.campaigns[1]).toMatchObject({ title: 'Software build project', status: 'cancelled', completedCount: 1, operationCount: 5 });

    await selectWorker(page, 'jordan');
    const workReads = () => answers.filter((a) => a.url.includes('/local-api/campaigns/operations?workerId=jordan'));
    expect(workReads()).toEqual([]);
    await page.click('[data-view="work"]');
    const jobs = page.locator('[data-view-section="work"] [data-action="job-card"]');
    const earlier = jobs.filter({ hasText: 'Write the requirements and plan' });
    await earlier.waitFor();
    expect(await earlier.textContent()).toContain('Software build project · completed');
    await jobs.filter({ hasText: 'Review the document' }).waitFor();
    await expect.poll(() => workReads().map((a) => a.status)).toEqual([200]);
    await office.shot('campaign-6-work-history');
    await earlier.click();
    await page.waitForSelector('#result-dialog:not([hidden])');
    await expect.poll(() => page.textContent('#result-text')).toBe(RESULT);
    expect(await page.textContent('#result-brief')).toContain('Software build project');
    await page.click('#result-close');
    expect(office.errors).toEqual([]);
  });
});
