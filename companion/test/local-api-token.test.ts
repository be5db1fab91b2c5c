import fs from 'node:fs';
import path from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import { loadLocalApiToken } from '../src/config.ts';
import { readTokenFile } from '../src/local-api-token.ts';

const root = makeTestRoot('token');
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

let count = 0;
const freshDataDir = () => path.join(root, `data-${++count}`);
const fileIn = (dataDir: string) => path.join(dataDir, 'local-api-token');
const HEX64 = /^[0-9a-f]{64}$/;

describe('the companion finds its secret', () => {
  test('handed over by the shell: taken from the environment, removed from it, and no file is made', () => {
    const dataDir = freshDataDir();
    const given = 'ab'.repeat(32);
    const env: NodeJS.ProcessEnv = { QUORVANE_LOCAL_API_TOKEN: given, OTHER: 'kept' };
    expect(loadLocalApiToken(dataDir, env)).toBe(given);
    expect(env).toEqual({ OTHER: 'kept' });
    expect(fs.existsSync(fileIn(dataDir))).toBe(false);
  });

  test.each(['short', 'AB'.repeat(32), `${'ab'.repeat(32)}\n`])('a malformed secret in the environment (%j) stops the start with a sentence', (given) => {
    expect(() => loadLocalApiToken(freshDataDir(), { QUORVANE_LOCAL_API_TOKEN: given })).toThrow(
      'QUORVANE_LOCAL_API_TOKEN must be 64 lower-case hexadecimal characters.',
    );
  });

  test('an empty variable counts as none given', () => {
    const dataDir = freshDataDir();
    expect(loadLocalApiToken(dataDir, { QUORVANE_LOCAL_API_TOKEN: '' })).toBe(fs.readFileSync(fileIn(dataDir), 'utf8'));
  });

  test('without one: created as 32 random bytes in hex, mode 0600, and the same on every later start', () => {
    const dataDir = freshDataDir();
    const first = loadLocalApiToken(dataDir, {});
    expect(first).toMatch(HEX64);
    expect(fs.readFileSync(fileIn(dataDir), 'utf8')).toBe(first);
    expect(fs.statSync(fileIn(dataDir)).mode & 0o777).toBe(0o600);
    expect(loadLocalApiToken(dataDir, {})).toBe(first);
    expect(loadLocalApiToken(freshDataDir(), {})).not.toBe(first);
    // Nothing else is left in the folder (no temporary file).
    expect(fs.readdirSync(dataDir)).toEqual(['local-api-token']);
  });

  test('a valid file written by the shell (with a line end) is used as it is, never rewritten', () => {
    const dataDir = freshDataDir();
    fs.mkdirSync(dataDir);
    const theirs = 'c'.repeat(64);
    fs.writeFileSync(fileIn(dataDir), `${theirs}\n`, { mode: 0o600 });
    const before = fs.statSync(fileIn(dataDir));
    expect(loadLocalApiToken(dataDir, {})).toBe(theirs);
    const after = fs.statSync(fileIn(dataDir));
    expect([after.ino, after.mtimeMs]).toEqual([before.ino, before.mtimeMs]);
  });

  test('a file others can read is closed to them', () => {
    const dataDir = freshDataDir();
    fs.mkdirSync(dataDir);
    fs.writeFileSync(fileIn(dataDir), 'd'.repeat(64), { mode: 0o644 });
    fs.chmodSync(fileIn(dataDir), 0o644);
    expect(loadLocalApiToken(dataDir, {})).toBe('d'.repeat(64));
    expect(fs.statSync(fileIn(dataDir)).mode & 0o777).toBe(0o600);
  });

  test.each([
    ['empty', ''],
    ['too short', 'abc123'],
    ['not hex', 'z'.repeat(64)],
  ])('an %s file is replaced by a new secret', (_name, content) => {
    const dataDir = freshDataDir();
    fs.mkdirSync(dataDir);
    fs.writeFileSync(fileIn(dataDir), content, { mode: 0o600 });
    const token = loadLocalApiToken(dataDir, {});
    expect(token).toMatch(HEX64);
    expect(fs.readFileSync(fileIn(dataDir), 'utf8')).toBe(token);
    expect(fs.statSync(fileIn(dataDir)).mode & 0o777).toBe(0o600);
  });
});

describe('the MCP script reads the secret, and says in words why it cannot', () => {
  test('a valid file', () => {
    const dataDir = freshDataDir();
    const token = loadLocalApiToken(dataDir, {});
    expect(readTokenFile(dataDir)).toBe(token);
  });

  test.each([
    ['missing', () => {}, /^Tellaro's local API secret is missing: .*local-api-token does not exist\. Start Tellaro once/],
    ['invalid', (file: string) => fs.writeFileSync(file, 'nope'), /^Tellaro's local API secret in .*local-api-token is not valid/],
    ['unreadable', (file: string) => fs.mkdirSync(file), /^Tellaro's local API secret in .*local-api-token cannot be read: .*\.$/],
  ])('%s', (_name, prepare, message) => {
    const dataDir = freshDataDir();
    fs.mkdirSync(dataDir);
    prepare(fileIn(dataDir));
    expect(() => readTokenFile(dataDir)).toThrow(message);
    // Reading never creates or repairs the file.
    if (_name === 'missing') expect(fs.existsSync(fileIn(dataDir))).toBe(false);
  });
});

describe('the companion process keeps its folders to their owner', () => {
  test('an open data folder and default workspace are made 0700 at start', async () => {
    const { startCompanion } = await import('../../tests/support/companion-harness.ts');
    const root = makeTestRoot('private-folders');
    const dataDir = path.join(root, 'data');
    fs.mkdirSync(dataDir, { mode: 0o755 });
    fs.chmodSync(dataDir, 0o755);
    const companion = await startCompanion({ env: { QUORVANE_DATA_DIR: dataDir } });
    try {
      // The harness lays the workspace out with the default umask, as an older start did.
      for (const folder of [dataDir, companion.workspace]) {
        expect((fs.statSync(folder).mode & 0o777).toString(8), folder).toBe('700');
      }
    } finally {
      await companion.stop();
      fs.rmSync(root, { recursive: true, force: true });
    }
  });
});
