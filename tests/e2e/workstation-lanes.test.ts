// The workstation tools and Git lanes end to end: the built office in
// Chromium, the real companion with real Git, and a real Codex turn (fake
// model) writing into the lane before it is reviewed, committed and pushed to
// a bare repository.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execCommand, message, reply } from '../fake-model/server.ts';
import { afterCodex, nextToast, openPanelOffice, toast, useInventoryItem, type PanelOffice } from './panel-office.ts';

let office: PanelOffice;
let remote: string;
const LONG = { timeout: 90_000 };

const git = (cwd: string, ...args: string[]) =>
  execFileSync('git', ['-c', 'user.name=Test Person', '-c', 'user.email=test@example.com', ...args], { cwd, encoding: 'utf8' });

beforeAll(async () => {
  office = await openPanelOffice();
  // The project is a repository with one commit and a bare repository as its origin.
  git(office.project, 'init', '--quiet', '--initial-branch=main');
  git(office.project, 'add', '--all');
  git(office.project, 'commit', '--quiet', '-m', 'First commit');
  remote = join(office.companion.root, 'remote.git');
  git(office.companion.root, 'init', '--quiet', '--bare', remote);
  git(office.project, 'remote', 'add', 'origin', remote);
  // The companion commits as the user it runs for: its (temporary) home says who that is.
  writeFileSync(join(office.companion.home, '.gitconfig'), '[user]\n\tname = Test Person\n\temail = test@example.com\n');
});

afterAll(async () => {
  await office?.stop();
});

/** Clicks the scene where the desk's label sits, a little lower each time, until the desk's overview shows. */
async function selectDesk(page: Page, deskId: string, name: string): Promise<void> {
  await page.waitForFunction(
    (id) => [...document.querySelectorAll<HTMLElement>('.workstation-label')].some((l) => l.textContent === id && l.style.transform),
    deskId,
    LONG,
  );
  const at = await page.$$eval(
    '.workstation-label',
    (labels, id) => (labels.find((l) => l.textContent === id) as HTMLElement).style.transform,
    deskId,
  );
  const match = /translate\(([-\d.]+)px,\s*([-\d.]+)px\)/.exec(at)!;
  const [x, y] = [Number(match[1]), Number(match[2])];
  for (const dy of [0, 12, 24, 40, 60, -12]) {
    await page.mouse.click(x + 10, y + dy);
    const shown = await page
      .waitForFunction((n) => document.querySelector('.wp-preview-overlay strong')?.textContent === n, name, { timeout: 1500 })
      .then(() => true)
      .catch(() => false);
    if (shown) return;
  }
  throw new Error(`the ${name} could not be selected in the scene`);
}

describe('a development lane from the workstation', () => {
  it('installs a tool for Alex, creates a lane, Codex writes into it, the change is reviewed, committed and pushed', async () => {
    const { page, companion } = office;
    await selectDesk(page, 'developer-desk', 'Developer Desk');
    expect(await page.textContent('.wp-details .wp-identity h2')).toBe('Alex');

    // Configure: no workspace yet, so the folder is chosen first (the stand-in picker answers the project).
    await page.click('[data-action="workstation-tools"]');
    await page.click('[data-action="tools-pick-workspace"]');
    await page.waitForSelector('[data-tools-phase="ready"]', LONG);
    expect(await page.textContent('.ws-workspace-path span')).toBe(office.project);
    await page.waitForSelector('[data-git-control][data-git-phase="ready"]', LONG);
    expect(await page.textContent('[data-git-branch]')).toBe('⑂ main');

    const terminal = page.locator('[data-tool-id="terminal"]');
    await terminal.locator('button').click();
    await toast(page, 'Software installed on workstation').waitFor();
    expect(await terminal.locator('[data-tool-state]').textContent()).toBe('On workstation');
    const listed = JSON.parse(readFileSync(join(office.project, '.tellaro', 'tools.json'), 'utf8'));
    expect(listed.tools).toEqual([expect.objectContaining({ id: 'terminal', allowedWorkerIds: ['alex'], installedWorkstationIds: ['developer-desk'] })]);
    await office.shot('lanes-1-loadout');

    office.answerDialogs('Add a greeting', true);
    await page.click('[data-action="git-create-lane"]');
    await toast(page, 'Created alex/add-a-greeting').waitFor(LONG);
    const card = page.locator('[data-lane-id]', { hasText: 'Add a greeting' });
    await card.waitFor();
    const lanes = (await (await companion.api('/local-api/git/worktrees')).json()) as { lanes: Array<{ worktreePath: string; branchName: string }> };
    const lane = lanes.lanes.find((l) => l.branchName === 'alex/add-a-greeting')!;

    // A Codex task of Alex's, run in the lane, writes a file there.
    companion.fakeModel.enqueue(reply(execCommand('printf "Hello from the lane\\n" > greeting.txt')), message('Wrote greeting.txt.'));
    await useInventoryItem(page, 'Software Development');
    await page.fill('[name="brief"]', 'Write greeting.txt with a friendly line.');
    await page.fill('[name="workspace"]', lane.worktreePath);
    const done = await nextToast(page, 'Alex completed');
    await page.click('[data-composer-form] button[type="submit"]');
    await afterCodex(office, done.waitFor(LONG));
    expect(readFileSync(join(lane.worktreePath, 'greeting.txt'), 'utf8')).toBe('Hello from the lane\n');
    // The task was told about the tools installed for Alex in the project.
    expect(JSON.stringify(companion.fakeModel.requests.find((r) => JSON.stringify(r).includes('greeting.txt with a friendly')))).toContain(
      'Tools installed for you in this workspace',
    );

    // Back to the desk's tools: Status, then Review changes.
    await page.click('[data-view="overview"]');
    await card.locator('[data-git-action="refresh"]').click();
    await toast(page, '1 changed file(s) in alex/add-a-greeting').waitFor();
    await card.locator('[data-git-action="review"]').click();
    await card.locator('[data-review]').waitFor();
    expect(await card.locator('[data-changed-file]').allTextContents()).toEqual([expect.stringContaining('greeting.txt')]);
    expect(await card.locator('[data-diff] .ws-diff-add').allTextContents()).toContain('+Hello from the lane\n');
    await office.shot('lanes-2-review');

    const asked = office.answerDialogs(true, 'Add a greeting from Codex');
    await card.locator('[data-git-action="commit"]').click();
    await toast(page, 'Committed').waitFor(LONG);
    expect(asked.slice(-2)).toEqual(['Approve commit for alex/add-a-greeting?', 'Commit message']);
    expect(git(lane.worktreePath, 'log', '-1', '--format=%s').trim()).toBe('Add a greeting from Codex');

    office.answerDialogs(true);
    await card.locator('[data-git-action="push"]').click();
    await toast(page, 'Pushed alex/add-a-greeting to origin').waitFor(LONG);
    expect(git(remote, 'rev-parse', 'refs/heads/alex/add-a-greeting')).toBe(git(lane.worktreePath, 'rev-parse', 'HEAD'));
    expect(git(remote, 'show', 'alex/add-a-greeting:greeting.txt')).toBe('Hello from the lane\n');
    // Without gh signed in there is no pull request button.
    expect(await card.locator('[data-git-action="pull-request"]').count()).toBe(0);
    expect(existsSync(join(office.project, 'greeting.txt'))).toBe(false);
    await office.shot('lanes-3-pushed');
    expect(office.errors).toEqual([]);
  });

  it('a review comment goes back to Alex, whose next turn sees it; then the lane is merged into main and removed', async () => {
    const { page, companion } = office;
    const card = page.locator('[data-lane-id]', { hasText: 'Add a greeting' });
    const lanes = (await (await companion.api('/local-api/git/worktrees')).json()) as { lanes: Array<{ id: string; worktreePath: string; branchName: string }> };
    const lane = lanes.lanes.find((l) => l.branchName === 'alex/add-a-greeting')!;

    // Codex writes once more in the lane.
    companion.fakeModel.enqueue(reply(execCommand('printf "Goodbye\\n" > farewell.txt')), message('Wrote farewell.txt.'));
    await useInventoryItem(page, 'Software Development');
    await page.fill('[name="brief"]', 'Write farewell.txt.');
    await page.fill('[name="workspace"]', lane.worktreePath);
    const written = await nextToast(page, 'Alex completed');
    await page.click('[data-composer-form] button[type="submit"]');
    await afterCodex(office, written.waitFor(LONG));

    // The user comments on the new line in "Review changes" and sends it to the worker.
    await page.click('[data-view="overview"]');
    await card.locator('[data-git-action="refresh"]').click();
    await toast(page, '1 changed file(s) in alex/add-a-greeting').waitFor();
    await card.locator('[data-git-action="review"]').click();
    const asked = office.answerDialogs('Say goodbye more warmly');
    await card.locator('[data-diff] span', { hasText: '+Goodbye' }).click();
    expect(asked.at(-1)).toBe('Comment on farewell.txt:1');
    expect(await card.locator('[data-review-comment]').allTextContents()).toEqual([expect.stringContaining('Say goodbye more warmly')]);
    await office.shot('lanes-4-comment');

    companion.fakeModel.enqueue(reply(execCommand('printf "Goodbye, and thank you\\n" > farewell.txt')), message('Made the farewell warmer.'));
    const answered = await nextToast(page, 'Alex completed');
    await card.locator('[data-action="review-send"]').click();
    await toast(page, 'Sent 1 comment to the alex lane').waitFor();
    await afterCodex(office, answered.waitFor(LONG));
    const turn = companion.fakeModel.requests.find((r) => JSON.stringify(r).includes('Say goodbye more warmly'));
    expect(JSON.stringify(turn)).toContain('farewell.txt:1');
    expect(readFileSync(join(lane.worktreePath, 'farewell.txt'), 'utf8')).toBe('Goodbye, and thank you\n');

    // Commit, merge back into main (a fast-forward: main has not moved), and remove the lane.
    await page.click('[data-view="overview"]');
    office.answerDialogs(true, 'Say goodbye');
    await card.locator('[data-git-action="commit"]').click();
    await toast(page, 'Committed').waitFor(LONG);
    expect(await card.locator('[data-git-action="merge"]').textContent()).toBe('Merge into main');
    office.answerDialogs(true);
    await card.locator('[data-git-action="merge"]').click();
    await toast(page, 'Fast-forwarded main').waitFor(LONG);
    expect(readFileSync(join(office.project, 'farewell.txt'), 'utf8')).toBe('Goodbye, and thank you\n');
    expect(git(office.project, 'rev-parse', 'main')).toBe(git(lane.worktreePath, 'rev-parse', 'HEAD'));

    const removing = office.answerDialogs(true, false);
    await card.locator('[data-git-action="remove"]').click();
    await toast(page, 'Removed the lane “Add a greeting”; its branch alex/add-a-greeting is kept').waitFor(LONG);
    expect(removing.at(-2)).toContain('It has no uncommitted changes.');
    await card.waitFor({ state: 'detached' });
    expect(existsSync(lane.worktreePath)).toBe(false);
    expect(git(office.project, 'branch', '--list', 'alex/add-a-greeting').trim()).toBe('alex/add-a-greeting');
    await office.shot('lanes-5-removed');
    expect(office.errors).toEqual([]);
  });
});
