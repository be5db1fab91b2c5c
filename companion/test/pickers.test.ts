import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startTestApp, writeScript, type TestApp } from './support.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';

/**
 * Stand-in desktop programs: `zenity` answers what STANDIN_ANSWER says (a path
 * to print, "cancel", or "broken"), `xdg-open` records its arguments.
 */
let root: string;
let apps: TestApp[] = [];
let calls: string;

beforeAll(() => {
  root = makeTestRoot('pickers');
  calls = path.join(root, 'calls.txt');
  writeScript(
    path.join(root, 'bin', 'zenity'),
    `printf '%s\\n' "$*" >> "${calls}"
case "$STANDIN_ANSWER" in
  cancel) exit 1 ;;
  broken) echo "zenity: internal failure" >&2; exit 255 ;;
  *) printf '%s\\n' "$STANDIN_ANSWER" ;;
esac`,
  );
  writeScript(path.join(root, 'bin', 'xdg-open'), `for a in "$@"; do printf 'arg:%s\\n' "$a" >> "${calls}"; done`);
});
afterAll(async () => {
  await Promise.all(apps.map((a) => a.close()));
  fs.rmSync(root, { recursive: true, force: true });
});

async function appWith(answer: string, display: string | null = ':99', PATH = `${path.join(root, 'bin')}:/usr/bin:/bin`) {
  const env: NodeJS.ProcessEnv = { PATH, STANDIN_ANSWER: answer };
  if (display) env.DISPLAY = display;
  const app = await startTestApp({ pickers: { env } });
  apps.push(app);
  return app;
}

const post = (app: TestApp, pathname: string, body?: unknown) =>
  app.api(pathname, {
    method: 'POST',
    ...(body === undefined ? {} : { headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }),
  });

describe('file and folder pickers', () => {
  test('a chosen file comes back with its name, path and size', async () => {
    const file = path.join(root, 'notes for Alex.txt');
    fs.writeFileSync(file, 'twelve bytes');
    const app = await appWith(file);
    const response = await post(app, '/local-api/pick-file');
    expect(response.status).toBe(200);
    expect(await response.json()).toEqual({ file: { name: 'notes for Alex.txt', path: file, size: 12 } });
  });

  test.each([
    ['a link to a file elsewhere', (file: string) => fs.symlinkSync(path.join(root, 'calls.txt'), file), 'is a link to'],
    ['a FIFO', (file: string) => execFileSync('mkfifo', [file]), 'is not a regular file'],
  ])('a chosen file that is %s is refused with a sentence', async (name, make, words) => {
    const file = path.join(root, `chosen ${name}`);
    make(file);
    const app = await appWith(file);
    const response = await post(app, '/local-api/pick-file');
    expect(response.status).toBe(400);
    const { error } = (await response.json()) as { error: string };
    expect(error).toMatch(/^The chosen file .*\.$/);
    expect(error).toContain(words);
  });

  test('a chosen folder comes back as workspacePath, and zenity was asked for a folder', async () => {
    const app = await appWith(root);
    const response = await post(app, '/local-api/pick-workspace');
    expect(await response.json()).toEqual({ workspacePath: root });
    expect(fs.readFileSync(calls, 'utf8')).toMatch(/--file-selection .*--directory/);
  });

  test.each([
    ['/local-api/pick-file', 'cancel', 200, {}],
    ['/local-api/pick-workspace', 'cancel', 200, {}],
    ['/local-api/pick-workspace', 'broken', 500, { error: expect.stringMatching(/folder picker failed: zenity: internal failure\.$/) }],
  ])('%s answering %s', async (pathname, answer, status, body) => {
    const app = await appWith(answer);
    const response = await post(app, pathname);
    expect(response.status).toBe(status);
    expect(await response.json()).toEqual(body);
  });

  test.each([
    ['no picker program', ':99', '/nonexistent-bin', /No file picker is available on this desktop \(zenity is not installed\)\./],
    ['no graphical session', null, undefined, /No file picker is available: there is no graphical desktop session\./],
    // The real zenity, on a display nobody serves.
    ['a display that cannot be opened', ':97', '/usr/bin:/bin', /No file picker is available: the desktop display cannot be opened\./],
  ])('%s gives a clear error', async (_name, display, PATH, message) => {
    const app = await appWith('cancel', display, PATH);
    const response = await post(app, '/local-api/pick-file');
    expect(response.status).toBe(503);
    expect(((await response.json()) as any).error).toMatch(message);
  });
});

describe('open-workspace', () => {
  test('opens an existing folder with its path as one argument, never through a shell', async () => {
    const tricky = path.join(root, 'a folder; touch pwned $(touch pwned2)');
    fs.mkdirSync(tricky);
    const app = await appWith('unused');
    fs.rmSync(calls, { force: true });
    const response = await post(app, '/local-api/open-workspace', { workspacePath: tricky });
    expect(response.status).toBe(200);
    await expect.poll(() => fs.existsSync(calls) && fs.readFileSync(calls, 'utf8')).toBe(`arg:${tricky}\n`);
    expect(fs.existsSync(path.join(process.cwd(), 'pwned'))).toBe(false);
    expect(fs.existsSync(path.join(process.cwd(), 'pwned2'))).toBe(false);
  });

  test.each([
    ['a missing folder', () => path.join(root, 'missing'), 400],
    ['a file instead of a folder', () => calls, 400],
  ])('refuses %s, naming it', async (_name, target, status) => {
    fs.writeFileSync(calls, '');
    const app = await appWith('unused');
    const response = await post(app, '/local-api/open-workspace', { workspacePath: target() });
    expect(response.status).toBe(status);
    expect(((await response.json()) as any).error).toBe(`The folder ${target()} does not exist.`);
  });
});
