// External events end to end: the built office in Chromium and the real
// companion. The user sets up the tunnel (a stand-in tunnel client) and a
// credential for Maya in the hub's guide; an outside tool posts events with
// it over plain HTTP, and Maya's figure shows the work; once revoked, the
// tool is refused.
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeTestRoot } from '../support/companion-harness.ts';
import { recordCardText, showNameCards } from './card-text.ts';
import { nextToast, openPanelOffice, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
let clientRoot: string;
const TUNNEL_TOKEN = 'eyJhIjoiZTJlLXR1bm5lbC10b2tlbiJ9';
const TITLE = 'Summarise new leads';
const LONG = { timeout: 30_000 };

beforeAll(async () => {
  clientRoot = makeTestRoot('tunnel-client');
  // A stand-in for the shipped tunnel client: it notes what it was given and runs until stopped.
  const client = path.join(clientRoot, 'cloudflared');
  fs.writeFileSync(
    client,
    `#!/bin/sh\nprintf '%s\\n' "$@" > ${JSON.stringify(path.join(clientRoot, 'args'))}\nenv > ${JSON.stringify(path.join(clientRoot, 'env'))}\ntrap 'exit 0' TERM\nwhile :; do sleep 0.1; done\n`,
    { mode: 0o755 },
  );
  office = await openPanelOffice({ env: { QUORVANE_CLOUDFLARED_ENTRYPOINT: client }, initScript: recordCardText });
  await office.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: office.companion.origin });
});

afterAll(async () => {
  await office?.stop();
  if (clientRoot) fs.rmSync(clientRoot, { recursive: true, force: true });
});

const cardsOf = (name: string) =>
  office.page.evaluate((n) => ((globalThis as any).__cardLines() as string[][]).filter((lines) => lines[0] === n), name);

/** What an outside automation tool does: one JSON POST with its credential. */
const postEvent = (token: string, event: unknown) =>
  fetch(`${office.companion.eventsOrigin}/events`, {
    method: 'POST',
    headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: JSON.stringify(event),
  });

describe('external events', () => {
  let token = '';

  it('connects the tunnel and creates a credential for Maya in the guide', async () => {
    const { page } = office;
    await page.click('[data-office-hub] [data-hub-tab="settings"]');
    await page.waitForSelector('[data-tunnel-chip="none"]');
    expect(await page.textContent('[data-tunnel-chip]')).toBe('● Not configured');
    await page.click('[data-action="tunnel-next"]');
    expect(await page.textContent('[data-tunnel-binary]')).toBe('Bundled tunnel client is ready.');
    await page.fill('[name="tunnel-hostname"]', 'events.example.com');
    await page.fill('[name="tunnel-token"]', TUNNEL_TOKEN);
    const launched = await nextToast(page, 'Tunnel launch requested. Configure Access before sending real events.');
    await page.click('[data-action="tunnel-connect"]');
    await launched.waitFor();
    await page.waitForSelector('[data-tunnel-chip="running"]');
    expect(await page.textContent('[data-route="hostname"]')).toBe('https://events.example.com');
    // The client got the token in its environment and the receiver as its only origin.
    await expect.poll(() => fs.existsSync(path.join(clientRoot, 'env')), LONG).toBe(true);
    expect(fs.readFileSync(path.join(clientRoot, 'env'), 'utf8')).toContain(`TUNNEL_TOKEN=${TUNNEL_TOKEN}`);
    expect(fs.readFileSync(path.join(clientRoot, 'args'), 'utf8')).not.toContain(TUNNEL_TOKEN);

    const ready = await nextToast(page, 'Local event receiver is ready');
    await page.click('[data-action="tunnel-test"]');
    await ready.waitFor();
    expect(await page.textContent('[data-local-receiver]')).toBe('Local receiver ready. Public reachability still needs an external test.');

    await page.fill('[name="tool-name"]', 'n8n');
    expect(await page.locator('[name="tool-worker"]:checked').evaluateAll((boxes) => boxes.map((b) => (b as HTMLInputElement).value))).toEqual(['maya']);
    const created = await nextToast(page, "Credential created. Save its token in your tool's secret store.");
    await page.click('[data-action="credential-create"]');
    await created.waitFor();
    expect(await page.textContent('[data-credential="n8n"]')).toContain('@maya');
    const copied = await nextToast(page, 'Connection token copied');
    await page.click('[data-action="credential-copy"]');
    await copied.waitFor();
    token = await page.evaluate(() => navigator.clipboard.readText());
    expect(token).toBe(await page.textContent('[data-token-value]'));
    expect(token.length).toBeGreaterThanOrEqual(43);
    await office.shot('external-events-1-credential');
  });

  it("events posted with Maya's credential move Maya; another worker is refused", async () => {
    const { page } = office;
    const refused = await postEvent(token, { type: 'task.started', workerId: 'alex', title: 'Not for Alex' });
    expect(refused.status).toBe(403);

    const started = await postEvent(token, { type: 'task.started', workerId: 'maya', title: TITLE, runtime: { id: 'n8n', name: 'n8n' }, sessionId: 'n8n-run-1' });
    expect(started.status).toBe(202);
    const tool = await postEvent(token, { type: 'tool.started', workerId: 'maya', tool: 'http request', activity: 'Fetching leads from the CRM', sessionId: 'n8n-run-1' });
    expect(tool.status).toBe(202);

    await page.waitForSelector('.wp-details[data-worker="maya"]', LONG);
    await page.waitForFunction(() => document.querySelector('.wp-presence-status')?.textContent === 'working', undefined, LONG);
    await showNameCards(page);
    await expect.poll(() => cardsOf('Maya'), LONG).toContainEqual(expect.arrayContaining(['● Working', TITLE]));
    expect(await cardsOf('Alex')).not.toContainEqual(expect.arrayContaining(['Not for Alex']));
    await office.shot('external-events-2-maya-working');
  });

  it('after revoking, the next post is refused', async () => {
    const { page } = office;
    await page.click('#open-office-overview');
    await page.click('[data-office-hub] [data-hub-tab="settings"]');
    await page.waitForSelector('[data-credential="n8n"]');
    // Selecting Maya dropped the one-time token.
    expect(await page.locator('[data-one-time-token]').count()).toBe(0);
    const asked = office.answerDialogs(true);
    const revoked = await nextToast(page, 'Tool credential revoked');
    await page.click('[data-credential="n8n"] [data-action="credential-revoke"]');
    await revoked.waitFor();
    expect(asked.at(-1)).toBe('Revoke n8n? That tool will immediately lose event access.');
    expect(await page.locator('[data-credential]').count()).toBe(0);

    const after = await postEvent(token, { type: 'task.completed', workerId: 'maya', result: 'Done' });
    expect(after.status).toBe(401);

    // Neither secret reached the log or a page the office read.
    const logs = office.companion.logs();
    expect(logs).not.toContain(TUNNEL_TOKEN);
    expect(logs).not.toContain(token.slice(4));
    expect(office.errors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });
});
