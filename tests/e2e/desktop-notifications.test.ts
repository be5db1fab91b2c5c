// Desktop notifications from the real desktop application, hidden in the tray
// after a background start, in a network namespace and session of its own: a
// Codex turn in a terminal there (the real CLI against the fake model) reports
// Alex's task through the office's MCP tools, and a stand-in for the desktop's
// notification service on the session's private bus records what arrives.
// Clicking the notification brings the window back with Alex selected.
import type { ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { REPO_ROOT, codexBinary } from '../support/companion-harness.ts';
import { startDesktopApp, type DesktopApp } from '../support/desktop-app-in-netns.ts';

const TITLE = 'Ship the release notes';
const STAND_IN = path.join(REPO_ROOT, 'build/cmake/tests/shell/stand_in_notification_service');
const ITEM_PATH = '/org/ayatana/NotificationItem/com_brimwick_quorvane';

let app: DesktopApp;
let service: ChildProcess;
const serviceLines: any[] = [];
let appData: string;

const notifies = () => serviceLines.filter((l) => l.call === 'Notify');

/** What the app's tray icon publishes as its title, read on the app's bus as a tray host reads it. */
async function trayTitle(): Promise<string> {
  const bus = ['--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method'];
  const names = (await app.runInside('gdbus', ['call', ...bus, 'org.freedesktop.DBus.ListNames'])).match(/':[0-9.]+'/g) ?? [];
  for (const quoted of names) {
    try {
      const answer = await app.runInside('gdbus', [
        'call', '--session', '--dest', quoted.slice(1, -1), '--object-path', ITEM_PATH,
        '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Title',
      ]);
      const title = /<'(.*)'>/.exec(answer)?.[1];
      if (title !== undefined) return title;
    } catch {
      // not the tray's connection
    }
  }
  return '(no tray icon)';
}

/**
 * The terminal user's turn, run inside the namespace: the fake model (bundled
 * for plain Node) answers with the office's tools for Alex, holding the last
 * one until the release file exists; Codex runs in the user's Codex home,
 * where the shell installed the office's MCP server.
 */
function turnScript(fakeModel: string, release: string): string {
  const home = path.join(app.root, 'home');
  const codexHome = path.join(home, '.codex');
  return `
    import fs from 'node:fs';
    import { spawn } from 'node:child_process';
    const { startFakeModel, mcpCall, held, message } = await import(${JSON.stringify(fakeModel)});
    const model = await startFakeModel();
    const config = ${JSON.stringify(path.join(codexHome, 'config.toml'))};
    fs.writeFileSync(config, [
      'model = "fake-model"', 'model_provider = "fake"', '',
      '[model_providers.fake]', 'name = "Fake local model"', 'base_url = "' + model.url + '"',
      'env_key = "FAKE_API_KEY"', 'wire_api = "responses"', 'request_max_retries = 0', 'stream_max_retries = 0', '',
    ].join('\\n') + fs.readFileSync(config, 'utf8'));
    const gate = new Promise((done) => { const t = setInterval(() => fs.existsSync(${JSON.stringify(release)}) && (clearInterval(t), done()), 100); });
    model.enqueue(
      mcpCall('quorvane_manager', 'report_task_started', { title: ${JSON.stringify(TITLE)}, workerId: 'alex', taskType: 'project' }),
      held(gate, mcpCall('quorvane_manager', 'report_task_completed', { result: 'Notes are out.' })),
      message('Done.'),
    );
    const tmp = ${JSON.stringify(path.join(app.root, 'tmp'))};
    fs.mkdirSync(tmp, { recursive: true });
    const codex = spawn(${JSON.stringify(codexBinary())}, ['exec', '--json', '--skip-git-repo-check', '-C', ${JSON.stringify(app.root)}, 'Write the release notes'], {
      env: { PATH: process.env.PATH, HOME: ${JSON.stringify(home)}, CODEX_HOME: ${JSON.stringify(codexHome)}, TMPDIR: tmp, FAKE_API_KEY: 'fake-key',
        XDG_DATA_HOME: ${JSON.stringify(path.join(home, '.local/share'))} },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stderr = '';
    codex.stdout.resume();
    codex.stderr.on('data', (c) => (stderr += c));
    const code = await new Promise((done) => codex.once('exit', done));
    await model.close();
    console.log(JSON.stringify({ code, stderr: stderr.slice(-2000), requests: model.requests.length }));
  `;
}

beforeAll(async () => {
  app = await startDesktopApp(['--background']);
  appData = path.join(app.root, 'home/.local/share/com.brimwick.quorvane');
  await app.waitForLine('tray-ready', 60_000);
  await app.waitForLine('companion-proven', 60_000);
  await app.waitForLine('page-loaded tellaro://', 90_000);
  await app.waitForLine('window-visible false', 30_000);

  service = await app.spawnInside(STAND_IN, []);
  let pending = '';
  service.stdout!.setEncoding('utf8').on('data', (chunk: string) => {
    pending += chunk;
    let lf: number;
    while ((lf = pending.indexOf('\n')) >= 0) {
      serviceLines.push(JSON.parse(pending.slice(0, lf)));
      pending = pending.slice(lf + 1);
    }
  });
  await vi.waitFor(() => expect(serviceLines).toContainEqual({ ready: true }), { timeout: 10_000 });

  // The page in the hidden window listens to the office's events.
  const token = fs.readFileSync(path.join(appData, 'data/local-api-token'), 'utf8').trim();
  await vi.waitFor(
    async () => {
      const answer = await app.node(`
        const reply = await fetch('http://127.0.0.1:8787/local-api/office-events', {
          method: 'POST', headers: { 'content-type': 'application/json', authorization: 'Bearer ${token}' },
          body: JSON.stringify({ type: 'runtime.listener-check' }) });
        console.log((await reply.json()).listeners);`);
      expect(Number(answer.trim())).toBeGreaterThanOrEqual(1);
    },
    { timeout: 60_000, interval: 500 },
  );
}, 240_000);

afterAll(async () => {
  service?.kill('SIGKILL');
  await app?.stop();
});

describe('desktop notifications while the office is hidden', () => {
  it('the tray says who works; one notification names Alex and the task; its click shows the window with Alex selected', async () => {
    expect(await trayTitle()).toBe('Tellaro: no worker is busy');
    const fakeModel = path.join(app.root, 'fake-model.mjs');
    const { build } = await import('esbuild');
    await build({ entryPoints: [path.join(REPO_ROOT, 'tests/fake-model/server.ts')], bundle: true, platform: 'node', format: 'esm', outfile: fakeModel, logLevel: 'silent' });
    const release = path.join(app.root, 'release');
    const turn = app.node(turnScript(fakeModel, release), 180_000);
    try {
      await vi.waitFor(async () => expect(await trayTitle()).toBe('Tellaro: 1 worker working'), { timeout: 120_000, interval: 500 });
      expect(notifies(), 'nothing is finished yet').toEqual([]);
    } finally {
      fs.writeFileSync(release, '');
    }
    const result = JSON.parse((await turn).trim().split('\n').at(-1)!);
    expect(result.code, result.stderr).toBe(0);

    await vi.waitFor(() => expect(notifies()).toHaveLength(1), { timeout: 30_000, interval: 100 });
    // Well past a burst's window: still one.
    await new Promise((r) => setTimeout(r, 3000));
    expect(notifies()).toHaveLength(1);
    const [shown] = notifies();
    expect(shown).toMatchObject({ app: 'Tellaro', summary: 'Alex finished a task', body: TITLE, desktopEntry: 'tellaro' });
    expect(shown.actions).toContain('default');
    await vi.waitFor(async () => expect(await trayTitle()).toBe('Tellaro: no worker is busy'), { timeout: 30_000, interval: 500 });

    const mark = app.lines.length;
    service.stdin!.write(`invoke ${shown.id} default\n`);
    await app.waitForLine('window-mapped', 10_000, mark);
    expect(await app.waitForLine('selected-worker ', 15_000, mark)).toBe('selected-worker alex');
    // The page closed its notification once handled; the desktop's went with it.
    await vi.waitFor(() => expect(serviceLines).toContainEqual({ call: 'CloseNotification', id: shown.id }), { timeout: 10_000 });
  });
});
