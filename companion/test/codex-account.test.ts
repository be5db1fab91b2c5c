import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { ROUTES, codexLoginPath } from '@tellaro/protocol/paths';
import { codexBinaryPath } from '../../scripts/codex-package.mjs';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import { startTestApp, writeScript, type TestApp } from './support.ts';

// Codex's account through the real CLI's app-server: a home whose model
// provider needs a sign-in and has none, then an API-key sign-in (which works
// offline), the browser sign-in started, and a sign-out.
const KEY = 'sk-test-Zq81-never-answered';
let root: string;
let codexHome: string;
let opened: string;
let app: TestApp;
let logs: string[];

beforeAll(async () => {
  root = makeTestRoot('codex-account');
  codexHome = path.join(root, 'home', '.codex');
  fs.mkdirSync(codexHome, { recursive: true });
  fs.writeFileSync(path.join(codexHome, 'config.toml'), 'model = "gpt-5"\n');
  opened = path.join(root, 'opened-url');
  const opener = writeScript(path.join(root, 'bin', 'xdg-open'), `printf '%s' "$1" > "${opened}"`);
  const env = { PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: path.join(root, 'home'), CODEX_HOME: codexHome, TMPDIR: path.join(root, 'tmp') };
  fs.mkdirSync(env.TMPDIR, { recursive: true });
  logs = [];
  app = await startTestApp({
    codexEntrypoint: codexBinaryPath(),
    env,
    pickers: { xdgOpen: opener, env },
    logger: { level: 'info', stream: { write: (line: string) => void logs.push(line) } } as never,
  });
});
afterAll(async () => {
  await app?.close();
  fs.rmSync(root, { recursive: true, force: true });
});

const account = async () => (await app.api(ROUTES.codexAccount)).json();
const post = async (pathname: string, body: unknown = {}) => {
  const answer = await app.api(pathname, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  return { status: answer.status, text: await answer.text() };
};

describe("Codex's account", () => {
  test('a provider that needs a sign-in, without one, reads as not signed in, with the CLI version', async () => {
    const state = await account();
    expect(state).toMatchObject({ requiresSignIn: true, signedIn: false });
    expect(state.version).toMatch(/^\d+\.\d+\.\d+/);
    expect(state.account).toBeUndefined();
  });

  test('an API-key sign-in signs in at once; the key is in no answer and no log line', async () => {
    const signedIn = await post(ROUTES.codexLogin, { method: 'apiKey', apiKey: KEY });
    expect(signedIn).toMatchObject({ status: 200 });
    expect(JSON.parse(signedIn.text)).toEqual({ status: 'signed-in' });
    const state = await account();
    expect(state).toMatchObject({ requiresSignIn: true, signedIn: true, account: { kind: 'apiKey' } });
    expect(JSON.stringify(state)).not.toContain(KEY);
    expect(logs.join('')).not.toContain(KEY);
    expect(logs.join('')).not.toContain('Zq81');

    expect((await post(ROUTES.codexLogout)).status).toBe(200);
    expect(await account()).toMatchObject({ signedIn: false });
  });

  test('the browser sign-in is opened with the desktop opener and can be cancelled', async () => {
    const started = await post(ROUTES.codexLogin, { method: 'browser' });
    expect(started.status, started.text).toBe(200);
    const reply = JSON.parse(started.text);
    expect(reply).toMatchObject({ status: 'pending', loginId: expect.any(String), authUrl: expect.stringMatching(/^https:\/\//) });
    await expect.poll(() => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8'), { timeout: 10_000 }).toBe(reply.authUrl);
    expect(JSON.parse((await (await app.api(codexLoginPath(reply.loginId))).text()))).toEqual({ status: 'pending' });
    expect(JSON.parse((await post(`${codexLoginPath(reply.loginId)}/cancel`)).text)).toEqual({ status: 'cancelled' });
    expect(JSON.parse((await (await app.api(codexLoginPath(reply.loginId))).text()))).toEqual({ status: 'cancelled' });
    expect((await app.api(codexLoginPath('no-such-login'))).status).toBe(404);
  });

  test('a provider with its own key needs no sign-in', async () => {
    const home = path.join(root, 'own-key', '.codex');
    fs.mkdirSync(home, { recursive: true });
    fs.writeFileSync(
      path.join(home, 'config.toml'),
      'model = "fake-model"\nmodel_provider = "fake"\n[model_providers.fake]\nname = "Fake"\nbase_url = "http://127.0.0.1:9/v1"\nenv_key = "FAKE_API_KEY"\nwire_api = "responses"\n',
    );
    const other = await startTestApp({ codexEntrypoint: codexBinaryPath(), env: { PATH: process.env.PATH ?? '', HOME: path.dirname(home), CODEX_HOME: home } });
    try {
      expect(await (await other.api(ROUTES.codexAccount)).json()).toMatchObject({ requiresSignIn: false, signedIn: false });
    } finally {
      await other.close();
    }
  });
});
