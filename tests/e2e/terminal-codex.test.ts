// A Codex session started in a terminal reports its work to the office: the
// real shell installs the Codex integration into a temp HOME, then a plain
// `codex exec` there (the real CLI against the fake model, no approval
// prompts possible) calls the office's MCP tools, whose events reach the
// companion's event stream and the built office in Chromium.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { recordCardText, showNameCards } from './card-text.ts';
import { held, mcpCall, message } from '../fake-model/server.ts';
import { APP_DIR, REPO_ROOT, codexBinary, codexConfigToml, startCompanion, type RunningCompanion } from '../support/companion-harness.ts';
import { listen, type SseListener } from '../../companion/test/sse.ts';
import { collectPageErrors, launchChromium } from './office-harness.ts';

const OFFICE = 'quorvane_manager';
const TITLE = 'Verify the login change';

let companion: RunningCompanion;
let browser: Browser;
let page: Page;
let pageErrors: string[];
let stream: SseListener;

/** Starts the built shell without a display; it installs the integration at start-up, then is stopped. */
async function runShellStartup(): Promise<void> {
  const env: Record<string, string> = { ...companion.env, QUORVANE_COMPANION_PORT: String(companion.port) };
  // No display: the shell runs headless. The companion already answers on the port, so it starts none.
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const shell = spawn(path.join(APP_DIR, 'tellaro'), [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const exited = new Promise<number | null>((done) => shell.once('exit', done));
  try {
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the shell did not finish start-up:\n${output}`)), 30_000);
      const onData = (chunk: Buffer) => {
        output += chunk.toString('utf8');
        if (output.includes('Tellaro is running without a display')) {
          clearTimeout(timer);
          resolve();
        }
      };
      shell.stdout!.on('data', onData);
      shell.stderr!.on('data', onData);
      void exited.then((code) => {
        clearTimeout(timer);
        reject(new Error(`the shell exited with ${code} during start-up:\n${output}`));
      });
    });
  } finally {
    shell.kill('SIGTERM');
    await exited;
  }
}

/** What a terminal user's environment holds: no QUORVANE_* variables, the temp HOME and Codex home. */
function terminalEnv(): Record<string, string> {
  const keep = ['PATH', 'HOME', 'CODEX_HOME', 'TMPDIR', 'FAKE_API_KEY', 'LANG'];
  return Object.fromEntries(Object.entries(companion.env).filter(([key]) => keep.includes(key) || key.startsWith('XDG_')));
}

/** `codex exec --json` in the workspace; resolves with its exit code and JSON events. */
function codexExec(prompt: string): Promise<{ code: number | null; events: any[]; stderr: string }> {
  const codex = spawn(codexBinary(), ['exec', '--json', '--skip-git-repo-check', '-C', companion.workspace, prompt], {
    env: terminalEnv(),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  codex.stdout.on('data', (chunk: Buffer) => (stdout += chunk.toString('utf8')));
  codex.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString('utf8')));
  return new Promise((resolve) =>
    codex.once('exit', (code) =>
      resolve({
        code,
        stderr,
        events: stdout
          .split('\n')
          .filter((line) => line.startsWith('{'))
          .map((line) => JSON.parse(line)),
      }),
    ),
  );
}

/**
 * Waits until `count` listeners get office events. The probe's family is one
 * the office ignores; the companion's answer counts who got it.
 */
async function waitForListeners(count: number): Promise<void> {
  await vi.waitFor(
    async () => {
      const reply = await companion.api('/local-api/office-events', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ type: 'runtime.listener-check' }),
      });
      expect(((await reply.json()) as { listeners: number }).listeners).toBe(count);
    },
    { timeout: 30_000, interval: 200 },
  );
}

/** Office events of the reported turn, without the listener checks. */
const turnEvents = () => stream.events().filter((e) => !e.type.startsWith('runtime.'));

/** The lines on the card whose first line is the worker's name. */
/** Every name card drawn for that name: the office's figure, and the previews of the hub and the panel draw one each. */
const cardsOf = (name: string) =>
  page.evaluate((n) => ((globalThis as any).__cardLines() as string[][]).filter((lines) => lines[0] === n), name);

beforeAll(async () => {
  companion = await startCompanion();
  // The user's own settings: Codex's model, and where the office's MCP server finds this
  // test's companion (the product's fixed address, 127.0.0.1:8787, is not used in tests).
  fs.writeFileSync(
    path.join(companion.codexHome, 'config.toml'),
    `${codexConfigToml({ modelUrl: companion.fakeModel.url })}\n[mcp_servers.quorvane_manager.env]\n` +
      `QUORVANE_COMPANION_URL = ${JSON.stringify(companion.origin)}\nQUORVANE_DATA_DIR = ${JSON.stringify(companion.dataDir)}\n`,
  );
  await runShellStartup();

  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  pageErrors = collectPageErrors(page);
  await page.addInitScript(recordCardText);
  // The address the shell prints for the browser, with the app's secret.
  await page.goto(`${companion.origin}/?token=${companion.token}`);
  await page.waitForSelector('#worker-panel [data-office-hub], #worker-panel .wp-details', { timeout: 60_000 });
  stream = await listen(`${companion.origin}/local-api/office-events`, companion.auth);
  // The office view and this test.
  await waitForListeners(2);
});

afterAll(async () => {
  await stream?.close();
  await browser?.close();
  await companion?.stop();
});

describe('a Codex session in a terminal', () => {
  it('finds the block and the skills that the shell installed', () => {
    const config = fs.readFileSync(path.join(companion.codexHome, 'config.toml'), 'utf8');
    expect(config.endsWith(
      [
        '',
        '# BEGIN TELLARO ZEMLA MANAGED',
        '# Installed and updated by zemla. Keep the server ID stable for client compatibility.',
        '[mcp_servers.quorvane_manager]',
        `command = '${path.join(APP_DIR, 'node')}'`,
        `args = ['${path.join(APP_DIR, 'companion', 'quorvane-mcp.mjs')}']`,
        'startup_timeout_sec = 30',
        'tool_timeout_sec = 120',
        'default_tools_approval_mode = "approve"',
        '# END TELLARO ZEMLA MANAGED',
        '',
      ].join('\n'),
    ), config).toBe(true);
    for (const skill of ['quorvane-manager', 'quorvane-task-router']) {
      expect(fs.readFileSync(path.join(companion.codexHome, 'skills', skill, 'SKILL.md'), 'utf8')).toBe(
        fs.readFileSync(path.join(REPO_ROOT, 'integration', skill, 'SKILL.md'), 'utf8'),
      );
    }
  });

  it('reports its turn through the office tools: the event stream carries it and Vera works in the office', async () => {
    let release!: () => void;
    const gate = new Promise<void>((done) => (release = done));
    companion.fakeModel.enqueue(
      mcpCall(OFFICE, 'report_task_started', { title: TITLE, workerId: 'vera', taskType: 'project' }),
      mcpCall(OFFICE, 'report_tool_used', { tool: 'test runner', activity: 'Running the checks' }),
      // Codex waits here for the model while the test looks at the office.
      held(gate, mcpCall(OFFICE, 'report_task_completed', { result: 'All checks pass.' })),
      message('Verified: all checks pass.'),
    );
    const run = codexExec('/verify Check the login change');

    try {
      // The third request means Codex has had both tools' answers, so their events were posted.
      await companion.fakeModel.waitForRequests(3, 90_000);
      await stream.waitFor(() => turnEvents().some((e) => e.type === 'tool.started'), 10_000);
    } catch (error) {
      release();
      const { stderr, events } = await run;
      const refusals = events.filter((e) => e.item?.error).map((e) => `${e.item.tool}: ${e.item.error.message}`);
      throw new Error(
        `${(error as Error).message}\n--- codex ---\n${refusals.join('\n')}\n${stderr.slice(-2000)}\n` +
          `--- companion log ---\n${companion.logs().slice(-2000)}`,
      );
    }
    const [started, tool] = turnEvents();
    expect(started).toMatchObject({ type: 'task.started', title: TITLE, workerId: 'vera', taskType: 'project', runtime: { id: 'codex', name: 'Codex' } });
    expect(tool).toMatchObject({ type: 'tool.started', tool: 'test runner', workerId: 'vera', sessionId: started.sessionId });

    // The office picked Vera and shows her at work: the panel and the figure's card.
    await page.waitForSelector('.wp-details[data-worker="vera"]', { timeout: 30_000 });
    await page.waitForFunction(() => document.querySelector('.wp-presence-status')?.textContent === 'working', undefined, { timeout: 30_000 });
    await showNameCards(page);
    await expect.poll(() => cardsOf('Vera'), { timeout: 30_000 }).toContainEqual(expect.arrayContaining(['● Working', TITLE]));
    await page.screenshot({ path: '/tmp/terminal-codex-vera-working.png' });

    release();
    const { code, events, stderr } = await run;
    expect(code, stderr).toBe(0);
    const calls = events.filter((e) => e.type === 'item.completed' && e.item.type === 'mcp_tool_call').map((e) => e.item);
    expect(calls.map((c) => [c.server, c.tool, c.status])).toEqual([
      [OFFICE, 'report_task_started', 'completed'],
      [OFFICE, 'report_tool_used', 'completed'],
      [OFFICE, 'report_task_completed', 'completed'],
    ]);
    // The answers Codex got say what happened: the office was open.
    expect(calls.map((c) => c.result.content.map((part: any) => part.text).join(''))).toEqual([
      `The office shows the task "${TITLE}" for vera.`,
      'The office shows the tool test runner.',
      'The office recorded the task as completed.',
    ]);
    // The skills the shell installed were offered to the model.
    expect(JSON.stringify(companion.fakeModel.requests[0])).toContain('quorvane-task-router');

    await stream.waitFor(() => turnEvents().some((e) => e.type === 'task.completed'));
    expect(turnEvents().map((e) => e.type)).toEqual(['task.started', 'tool.started', 'task.completed']);
    expect(turnEvents().at(-1)).toMatchObject({ workerId: 'vera', sessionId: started.sessionId, result: 'All checks pass.' });
    await page.click('[data-view="work"]');
    const card = page.locator('.wp-work-card', { hasText: TITLE });
    await expect.poll(() => card.locator('small').first().textContent(), { timeout: 30_000 }).toContain('completed');
    // The browser's own favicon guess is the only resource nobody serves; failed
    // responses of the page itself are listed with their address.
    expect(pageErrors.filter((e) => !e.startsWith('Failed to load resource'))).toEqual([]);
  });
});
