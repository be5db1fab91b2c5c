// The office's work engine in real Chromium, streaming from the real companion
// running the real Codex CLI against the fake model: tasks run, fail and wait for
// approval; companion-reported turns are mirrored; capture requests are answered
// from a real canvas.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { CaptureKind, RecordingOptions, ScreenshotOptions } from '@tellaro/protocol/captures';
import type { KnownOfficeEvent } from '@tellaro/protocol/office-events';
import { ROUTES } from '@tellaro/protocol/paths';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execCommand, failure, mcpCall, message, reply } from '../fake-model/server.ts';
import { requestCapture } from '../support/capture-request.ts';
import { bundlePageScript } from '../support/page-script.ts';
import { REPO_ROOT, startCompanion, type RunningCompanion } from '../support/companion-harness.ts';
import { collectPageErrors, launchChromium } from './office-harness.ts';

type Outcome = {
  task: Record<string, any>;
  worker: Record<string, any>;
  log: { name: string; payload: any }[];
};

let companion: RunningCompanion;
let browser: Browser;
let page: Page;
let pageErrors: string[];

beforeAll(async () => {
  const script = await bundlePageScript(join(REPO_ROOT, 'tests/e2e/execution-page.ts'));
  companion = await startCompanion();
  browser = await launchChromium();
  page = await browser.newPage();
  pageErrors = collectPageErrors(page);
  // The page lives on the companion's own origin, as the office does in browser mode,
  // so "/local-api" requests reach the companion unchanged.
  const pageUrl = `${companion.origin}/execution-engine-test`;
  await page.route(pageUrl, (route) =>
    route.fulfill({ contentType: 'text/html', body: `<!doctype html><body><script>${script}</script></body>` }),
  );
  await page.goto(pageUrl);
  await page.waitForFunction(() => 'executionTest' in globalThis);
});

afterAll(async () => {
  await browser?.close();
  await companion?.stop();
});

const start = (title: string, type: string, workspacePath?: string, workerId?: string) =>
  page.evaluate(
    ([t, ty, w, id]) => (globalThis as any).executionTest.start(t, `Brief: ${t}`, ty, w, id) as string,
    [title, type, workspacePath, workerId] as const,
  );
const finish = (taskId: string) =>
  page.evaluate((id) => (globalThis as any).executionTest.finish(id), taskId) as Promise<Outcome>;
const names = (o: Outcome) => o.log.map((e) => e.name);

describe('tasks run through the companion and Codex', () => {
  it('completes a task with the model’s answer, in stream order', async () => {
    companion.fakeModel.enqueue(message('Three sources agree: the answer is 42.'));
    const outcome = await finish(await start('Find the answer', 'research'));

    expect(outcome.task.status, companion.logs()).toBe('completed');
    expect(outcome.task.result).toBe('Three sources agree: the answer is 42.');
    expect(outcome.worker.lastResult).toBe('Three sources agree: the answer is 42.');
    const order = names(outcome).filter((n) =>
      ['TASK_STARTED', 'WORKER_EXECUTION_STARTED', 'TOOL_EXECUTION_STARTED', 'TOOL_RESULT', 'TASK_COMPLETED'].includes(n),
    );
    expect(order).toEqual(['TASK_STARTED', 'WORKER_EXECUTION_STARTED', 'TOOL_EXECUTION_STARTED', 'TOOL_RESULT', 'TASK_COMPLETED']);
    expect(outcome.log.filter((e) => e.name === 'TOOL_RESULT')).toHaveLength(1);
    expect(outcome.log.find((e) => e.name === 'NOTIFY')?.payload).toEqual({
      message: 'Maya completed “Find the answer”',
      tone: 'success',
    });
    // The activity log holds what the companion streamed, not what the view made up.
    expect(outcome.worker.activityLog.length).toBeGreaterThan(1);
  });

  it('shows a shell command as the worker’s tool and leaves its file in the workspace', async () => {
    companion.fakeModel.enqueue(execCommand('echo from-codex > note.txt'), message('Wrote note.txt.'));
    const outcome = await finish(await start('Write a note', 'development', companion.workspace, 'alex'));

    expect(outcome.task.status, companion.logs()).toBe('completed');
    const toolStarted = outcome.log.find((e) => e.name === 'WORKER_TOOL_STARTED');
    expect(toolStarted?.payload.tool.name).toBe('shell');
    expect(readFileSync(join(companion.workspace, 'note.txt'), 'utf8')).toBe('from-codex\n');
    expect(outcome.task.result).toBe('Wrote note.txt.');
  });

  it('fails the task with the companion’s own words when the model fails', async () => {
    companion.fakeModel.enqueue(failure(500, 'The fake model is down.'));
    const outcome = await finish(await start('Doomed research', 'research'));

    expect(outcome.task.status).toBe('failed');
    const failed = outcome.log.find((e) => e.name === 'TASK_FAILED')!;
    expect(failed.payload.error.length).toBeGreaterThan(0);
    expect(outcome.worker.activity).toBe(failed.payload.error);
    expect(outcome.log.find((e) => e.name === 'NOTIFY')?.payload).toEqual({
      message: `Maya: ${failed.payload.error}`,
      tone: 'info',
    });
    expect(outcome.worker.status).toBe('waiting');
  });

  it('fails with the companion’s refusal text for a workspace that does not exist', async () => {
    const missing = join(companion.workspace, 'no-such-folder');
    const outcome = await finish(await start('Fix it', 'development', missing, 'alex'));
    expect(outcome.task.status).toBe('failed');
    const error = outcome.log.find((e) => e.name === 'TASK_FAILED')!.payload.error as string;
    expect(error).toContain('no-such-folder');
    expect(error).not.toBe('Local Codex companion is unavailable');
  });

  it('waits for an approval, answers it through the adapter, and runs on', async () => {
    companion.fakeModel.enqueue(
      reply(execCommand('echo approved > approved.txt', { sandbox_permissions: 'require_escalated', justification: 'Write outside the sandbox' })),
      message('Done after approval.'),
    );
    const taskId = await start('Needs approval', 'development', companion.workspace, 'alex');
    const approval = await page
      .waitForFunction(() => (globalThis as any).executionTest.pendingApproval('alex'), undefined, { timeout: 60_000 })
      .then((h) => h.jsonValue());
    expect(approval.approvalId).toBeTruthy();
    expect(approval.message.length).toBeGreaterThan(0);
    expect(await page.evaluate(() => (globalThis as any).executionTest.worker('alex').status)).toBe('working');

    await page.evaluate(([e, a]) => (globalThis as any).executionTest.answer(e, a, true), [approval.executionId, approval.approvalId]);
    const outcome = await finish(taskId);
    expect(outcome.task.status, companion.logs()).toBe('completed');
    expect(names(outcome)).toContain('WORKER_APPROVAL_REQUIRED');
    expect(readFileSync(join(companion.workspace, 'approved.txt'), 'utf8')).toBe('approved\n');
    expect(outcome.task.result).toBe('Done after approval.');
  });
});

describe('work reported to the companion shows up in the office', () => {
  const post = (event: KnownOfficeEvent) =>
    fetch(companion.origin + ROUTES.officeEvents, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(event),
    }).then((r) => expect(r.status).toBe(202));

  it('mirrors a started, working and completed turn through the event stream', async () => {
    await page.waitForFunction(() => true);
    await post({ type: 'task.started', workerId: 'sam', sessionId: 'e2e-1', title: 'Draft the newsletter', runtime: { name: 'Codex' } });
    await page.waitForFunction(() => (globalThis as any).executionTest.tasks().some((t: any) => t.executionSessionId === 'e2e-1'));
    await post({ type: 'tool.started', workerId: 'sam', sessionId: 'e2e-1', tool: 'apply_patch' });
    await post({ type: 'task.completed', workerId: 'sam', sessionId: 'e2e-1', result: 'Newsletter drafted.' });
    await page.waitForFunction(() =>
      (globalThis as any).executionTest.tasks().some((t: any) => t.executionSessionId === 'e2e-1' && t.status === 'completed'),
    );
    const task = (await page.evaluate(() => (globalThis as any).executionTest.tasks())).find(
      (t: any) => t.executionSessionId === 'e2e-1',
    );
    expect(task).toMatchObject({ title: 'Draft the newsletter', type: 'content', assignedWorkerId: 'sam', result: 'Newsletter drafted.' });
    const sam = await page.evaluate(() => (globalThis as any).executionTest.worker('sam'));
    expect(sam.activityLog.map((e: any) => e.message)).toContain('apply_patch');
    expect(sam.lastResult).toBe('Newsletter drafted.');
  });
});

describe('a Codex turn that uses the office’s own MCP tools', () => {
  it('shows the MCP tool on the worker, mirrors the turn it reports, and gets a screenshot of the office', async () => {
    const office = 'quorvane_manager';
    companion.fakeModel.enqueue(
      mcpCall(office, 'report_task_started', { title: 'Sketch the logo', workerId: 'lena', taskType: 'design' }),
      mcpCall(office, 'capture_office_screenshot', { format: 'webp' }),
      mcpCall(office, 'report_task_completed', { result: 'Logo sketched.' }),
      message('Reported and captured.'),
    );
    const outcome = await finish(await start('Coordinate the logo', 'project', undefined, 'jordan'));

    expect(outcome.task.status, companion.logs()).toBe('completed');
    expect(outcome.task.result).toBe('Reported and captured.');
    const tools = outcome.log.filter((e) => e.name === 'WORKER_TOOL_STARTED').map((e) => e.payload.tool);
    expect(tools.map((t) => `${t.serverName} → ${t.name}`)).toEqual([
      `${office} → report_task_started`,
      `${office} → capture_office_screenshot`,
      `${office} → report_task_completed`,
    ]);
    expect(outcome.worker.activityLog.some((e: any) => e.message.includes('capture_office_screenshot'))).toBe(true);

    await page.waitForFunction(() =>
      (globalThis as any).executionTest.tasks().some((t: any) => t.title === 'Sketch the logo' && t.status === 'completed'),
    );
    const mirrored = (await page.evaluate(() => (globalThis as any).executionTest.tasks())).find(
      (t: any) => t.title === 'Sketch the logo',
    );
    expect(mirrored).toMatchObject({ type: 'design', assignedWorkerId: 'lena', runtimeName: 'Codex', result: 'Logo sketched.' });

    // The screenshot's path went back to the model as the tool's output, and the file is a WebP image.
    const shotPath = JSON.stringify(companion.fakeModel.requests).match(/[^"\\]+\.webp/)?.[0];
    expect(shotPath, 'screenshot path in the model’s input').toBeTruthy();
    const bytes = readFileSync(shotPath!);
    expect(bytes.subarray(8, 12).toString()).toBe('WEBP');
  });
});

describe('capture requests are answered from the canvas', () => {
  it.each<[string, CaptureKind, ScreenshotOptions | RecordingOptions, (b: Buffer) => boolean]>([
    ['a WebP screenshot', 'screenshot', { format: 'webp' }, (b) => b.subarray(0, 4).toString() === 'RIFF' && b.subarray(8, 12).toString() === 'WEBP'],
    ['a PNG screenshot', 'screenshot', {}, (b) => b.subarray(1, 4).toString() === 'PNG'],
    ['a one-second recording', 'recording', { durationSeconds: 1, fps: 12 }, (b) => b.readUInt32BE(0) === 0x1a45dfa3],
  ])('%s', async (_label, kind, options, looksRight) => {
    const record = await requestCapture(companion.origin, kind, options, 30_000);
    expect(record.status, JSON.stringify(record)).toBe('completed');
    expect(existsSync(record.path!)).toBe(true);
    expect(looksRight(readFileSync(record.path!))).toBe(true);
    expect(record.metadata).toMatchObject({ width: 320, height: 200, sceneOnly: true });
  });
});

describe('the page', () => {
  it('logged no errors', () => {
    // The refused execution above shows up as a failed resource load; anything else is a fault.
    expect(pageErrors.filter((e) => !/status of 400|^400 .*\/local-api\/executions$/.test(e))).toEqual([]);
  });
});
