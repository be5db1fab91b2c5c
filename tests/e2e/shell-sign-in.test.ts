// Signing in to Codex in the desktop application itself: the built shell under
// Xvfb, its WebKitGTK web view driven through WebKitWebDriver, its own
// companion and the real Codex CLI, whose provider needs a sign-in it does not
// have. The Overview says so, a brief is refused before any task, and an
// API-key sign-in typed into the office turns Codex signed in: the next brief
// is taken and reaches the model with that key.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { INSPECTOR_PORT, startDrivenShell, type DrivenShell } from '../support/driven-shell.ts';
import type { WebDriverSession } from '../support/webdriver.ts';

const KEY = 'sk-e2e-Wn40-shell-key-never-shown';
const REFUSAL = 'Codex is not signed in. Sign in to Codex on the Overview, then brief again.';
const LONG = { timeout: 60_000, interval: 250 };
const CARD = '[data-codex-account]';

/** The texts of the toasts shown since `markToasts`. */
const newToasts = (page: WebDriverSession) =>
  page.execute<string[]>(`return [...document.querySelectorAll('#toast-container .toast:not([data-seen])')].map((t) => t.textContent);`);
const markToasts = (page: WebDriverSession) =>
  page.execute(`document.querySelectorAll('#toast-container .toast').forEach((t) => t.setAttribute('data-seen', ''));`);

/** Briefs Alex through the Testing item's composer, as a user would; the toasts shown before are marked. */
async function briefAlex(page: WebDriverSession, project: string): Promise<void> {
  if ((await page.count('[data-office-hub]')) === 0) await page.click('#open-office-overview');
  await page.click('[data-office-hub] [data-hub-tab="employees"]');
  await page.click('[data-office-hub] [data-worker-id="alex"]');
  await page.waitFor('.wp-details[data-worker="alex"]');
  await page.click('[data-view="inventory"]');
  await page.click('//*[@data-view-section="inventory"]//*[@data-inventory-category][contains(., "Testing")]//*[@data-action="item-use"]');
  await page.waitFor('[data-composer-form]');
  await page.type('[name="brief"]', 'Fix the counter.');
  await page.type('[name="workspace"]', project);
  await markToasts(page);
  await page.click('[data-composer-form] button[type="submit"]');
}

describe('Codex sign-in in the desktop application', () => {
  let shell: DrivenShell;
  let page: WebDriverSession;

  beforeAll(async () => {
    shell = await startDrivenShell({ needsSignIn: true });
    page = await shell.session();
    await page.waitFor('#worker-panel [data-office-hub]', 60_000);
  });
  afterAll(async () => {
    await page?.close().catch(() => undefined);
    await shell?.stop();
  });

  it('reports Codex not signed in, refuses a brief with its sentence, and signs in with an API key typed into the office', async () => {
    expect(page.capabilities.browserName).toBe('tellaro');
    await expect.poll(() => page.attribute(CARD, 'data-codex-status'), LONG).toBe('not-signed-in');
    // Codex's state is the first thing the Overview says.
    expect(await page.execute('return document.querySelector("[data-office-hub] .hub-content > *:first-child").hasAttribute("data-codex-account");')).toBe(true);
    expect(await page.text(`${CARD} .hub-tag`)).toBe('Not signed in');
    expect(await page.text(`${CARD} [data-codex-version]`)).toMatch(/^Codex CLI \d+\.\d+\.\d+/);
    expect(await page.text(`${CARD} [data-action="codex-sign-in"]`)).toBe('Sign in to Codex');

    await briefAlex(page, shell.project);
    await expect.poll(() => newToasts(page), LONG).toContainEqual(expect.stringContaining(REFUSAL));

    // Refused before any task: no assignment, no run, nothing asked of the companion or the model,
    // and the Overview with the sign-in is on screen.
    expect((await newToasts(page)).filter((t) => t.includes('Task assigned to the team'))).toEqual([]);
    expect(await page.text('#metric-active')).toBe('0');
    expect(await page.count(CARD)).toBe(1);
    expect(shell.companionLog()).not.toContain('/local-api/executions');
    expect(shell.fakeModel.requests).toEqual([]);

    await page.type('[data-codex-key-form] [name="codex-api-key"]', KEY);
    await page.click('[data-action="codex-api-key"]');
    await expect.poll(() => page.attribute(CARD, 'data-codex-status'), LONG).toBe('signed-in');
    expect(await page.text(`${CARD} .hub-tag`)).toBe('Signed in');
    expect(await page.text(CARD)).toContain('With an API key');

    // Signed in, the same brief is taken, and Codex calls its model with the key it was given.
    await briefAlex(page, shell.project);
    await expect.poll(() => newToasts(page), LONG).toContainEqual(expect.stringContaining('Task assigned to the team'));
    expect(await newToasts(page)).not.toContainEqual(expect.stringContaining(REFUSAL));
    await shell.fakeModel.waitForRequests(1, 90_000);
    expect(shell.fakeModel.authorizations[0]).toBe(`Bearer ${KEY}`);

    // Nowhere the office, the companion or the shell shows the key.
    expect(await page.execute<string>('return document.documentElement.outerHTML;')).not.toContain(KEY);
    expect(await page.execute<string[]>('return [...document.querySelectorAll("input")].map((i) => i.value);')).not.toContain(KEY);
    expect(shell.companionLog()).not.toContain(KEY);
    expect(shell.app.lines.join('\n')).not.toContain(KEY);
    expect(shell.app.stderr()).not.toContain(KEY);
  });
});

describe('a start that is not the test rig', () => {
  let shell: DrivenShell;
  afterAll(async () => {
    await shell?.stop();
  });

  it('cannot be driven, even with --automation and an inspector port', async () => {
    shell = await startDrivenShell({ automationRig: false });
    // WebKit's inspector server listens for the driver all the same: only the permission is missing.
    expect(await shell.app.runInside('ss', ['-ltnH', `sport = :${INSPECTOR_PORT}`])).toContain(`127.0.0.1:${INSPECTOR_PORT}`);
    // Driven, a session starts within a second of the page; this one is never answered.
    await expect(shell.session(15_000)).rejects.toThrow(/no answer within/);
  });
});
