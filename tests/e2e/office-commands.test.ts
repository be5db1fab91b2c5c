// Codex reshapes the office through command plans: the real Codex CLI, with
// the fake model calling the office's MCP tools, creates a worker at a new
// workstation; the built office in Chromium, polling the real companion,
// brings both in with its toast; "/office undo" takes them out of the
// companion's managed office again.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ManagedOfficeState } from '@tellaro/protocol/office-commands';
import { ROUTES } from '@tellaro/protocol/paths';
import { mcpCall, message } from '../fake-model/server.ts';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { APP_DIR, codexBinary, codexConfigToml, nodeBinary, startCompanion, type RunningCompanion } from '../support/companion-harness.ts';
import { collectPageErrors, launchChromium } from './office-harness.ts';

const OFFICE = 'quorvane_manager';
const RILEY_PLAN = [
  { action: 'workstation.create', parameters: { id: 'research-lab', name: 'Research Lab', type: 'research', purpose: 'Source checks' } },
  { action: 'worker.create', parameters: { id: 'riley', name: 'Riley', role: 'researcher', purpose: 'Finds and checks sources' } },
  { action: 'worker.assign', parameters: { workerId: 'riley', workstationId: 'research-lab' } },
];

let companion: RunningCompanion;
let browser: Browser;
let page: Page;
let pageErrors: string[];

function codexExec(prompt: string): Promise<{ code: number | null; stdout: string; stderr: string }> {
  const codex = spawn(codexBinary(), ['exec', '--json', '--skip-git-repo-check', '-C', companion.workspace, prompt], {
    env: companion.env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  codex.stdout.on('data', (chunk: Buffer) => (stdout += chunk.toString('utf8')));
  codex.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString('utf8')));
  return new Promise((resolve) => codex.once('exit', (code) => resolve({ code, stdout, stderr })));
}

/** The answers the MCP tools gave, as Codex printed them. */
const toolAnswers = (stdout: string) =>
  stdout
    .split('\n')
    .filter((line) => line.startsWith('{'))
    .map((line) => JSON.parse(line))
    .filter((event) => event.type === 'item.completed' && event.item?.type === 'mcp_tool_call')
    .map((event) => JSON.stringify(event.item.result ?? event.item.error));

async function managedState(): Promise<ManagedOfficeState> {
  return (await companion.api(ROUTES.officeCommandsState)).json();
}

beforeAll(async () => {
  companion = await startCompanion();
  fs.writeFileSync(
    path.join(companion.codexHome, 'config.toml'),
    codexConfigToml({ modelUrl: companion.fakeModel.url, companionUrl: companion.origin, dataDir: companion.dataDir }),
  );
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  pageErrors = collectPageErrors(page);
  await page.goto(`${companion.origin}/?token=${companion.token}`);
  await page.waitForSelector('#worker-panel [data-office-hub]', { timeout: 60_000 });
  await page.click('[data-hub-tab="employees"]');
});

afterAll(async () => {
  await browser?.close();
  await companion?.stop();
});

describe("the Overview's runtimes", () => {
  it('shows a Codex session while it is connected and takes its card away at once when it unregisters', async () => {
    await page.click('[data-hub-tab="overview"]');
    const cards = page.locator('[data-runtime]');
    expect(await cards.count()).toBe(0);
    expect(await page.textContent('[data-runtime-count]')).toBe('0');
    const session = new Client({ name: 'terminal-codex', version: '0.9.0' });
    await session.connect(
      new StdioClientTransport({
        command: nodeBinary(),
        args: [path.join(APP_DIR, 'companion', 'quorvane-mcp.mjs')],
        env: { PATH: process.env.PATH ?? '', QUORVANE_COMPANION_URL: companion.origin, QUORVANE_DATA_DIR: companion.dataDir },
        stderr: 'pipe',
      }),
    );
    try {
      await cards.first().waitFor({ timeout: 15_000 });
      expect(await cards.count()).toBe(1);
      expect(await cards.first().textContent()).toContain('Codex · 0.9.0');
      expect(await page.textContent('[data-runtime-count]')).toBe('1');
      await session.callTool({ name: 'unregister_runtime', arguments: {} });
      await page.waitForSelector('[data-no-runtime]', { timeout: 15_000 });
      expect(await page.textContent('[data-runtime-count]')).toBe('0');
    } finally {
      await session.close();
      await page.click('[data-hub-tab="employees"]');
    }
  }, 120_000);
});

describe('"/office" commands from Codex', () => {
  it('create Riley as a research operator at a new workstation, and the office shows them with its toast', async () => {
    companion.fakeModel.enqueue(mcpCall(OFFICE, 'apply_office_plan', { commands: RILEY_PLAN }), message('Riley has joined the office.'));
    const run = await codexExec('/office create Riley as a research operator at a new Research Lab');
    expect(run.code, run.stderr.slice(-2000)).toBe(0);
    expect(toolAnswers(run.stdout).join('\n')).toContain('The office applied 3 actions');

    expect(await managedState()).toMatchObject({
      revision: 1,
      workers: [{ id: 'riley', name: 'Riley', role: 'researcher' }],
      workstations: [{ id: 'research-lab', assignedWorkerId: 'riley' }],
      assignments: { riley: 'research-lab' },
    });
    // The office polls every 1.8 s: Riley's figure and lane, the new desk's label and the toast.
    await page.waitForSelector('[data-hub-employees] [data-worker-id="riley"]', { timeout: 15_000 });
    await page.waitForFunction(() => [...document.querySelectorAll('.figure-tag')].some((t) => t.textContent?.includes('Riley')), undefined, {
      timeout: 15_000,
    });
    await page.waitForSelector('.workstation-label[data-workstation-id="research-lab"]', { state: 'attached', timeout: 15_000 });
    await page.waitForFunction(
      () => [...document.querySelectorAll('#toast-container .toast')].some((t) => t.textContent?.includes('Office configuration updated by command')),
      undefined,
      { timeout: 15_000 },
    );
    expect(await page.textContent('[data-worker-id="riley"]')).toContain('Research Lane');
    expect(await page.textContent('#metric-workers')).toBe('8');
    expect(pageErrors).toEqual([]);
  }, 180_000);

  it('"/office undo" removes them from the managed office', async () => {
    companion.fakeModel.enqueue(mcpCall(OFFICE, 'undo_office_plan', {}), message('Undone.'));
    const run = await codexExec('/office undo');
    expect(run.code, run.stderr.slice(-2000)).toBe(0);
    expect(toolAnswers(run.stdout).join('\n')).toContain('The office reverted the plan from codex');
    expect(await managedState()).toMatchObject({ revision: 2, workers: [], workstations: [], assignments: {} });

    // The live office follows: Riley, Riley's tag and the new desk leave it, also after a reload.
    const gone = async () => {
      await page.waitForFunction(() => !document.querySelector('[data-hub-employees] [data-worker-id="riley"]'), undefined, { timeout: 15_000 });
      await page.waitForFunction(() => ![...document.querySelectorAll('.figure-tag')].some((t) => t.textContent?.includes('Riley')), undefined, { timeout: 15_000 });
      expect(await page.locator('.workstation-label[data-workstation-id="research-lab"]').count()).toBe(0);
      expect(await page.textContent('#metric-workers')).toBe('7');
    };
    await page.click('[data-hub-tab="employees"]');
    await gone();
    await page.reload();
    await page.waitForSelector('#worker-panel [data-office-hub]', { timeout: 60_000 });
    await page.click('[data-hub-tab="employees"]');
    await page.waitForSelector('[data-hub-employees] [data-worker-id="maya"]');
    await gone();
    expect(pageErrors).toEqual([]);
  }, 180_000);
});
