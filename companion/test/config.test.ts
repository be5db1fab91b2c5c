import fs from 'node:fs';
import { afterAll, expect, test } from 'vitest';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import { configFromEnv } from '../src/config.ts';

const root = makeTestRoot('config');
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));
const env = (extra: Record<string, string>) => ({ QUORVANE_DATA_DIR: root, QUORVANE_LOCAL_API_TOKEN: 'ab'.repeat(32), ...extra });

test.each([
  [{}, 600_000],
  [{ QUORVANE_TURN_STALL_MS: '' }, 600_000],
  [{ QUORVANE_TURN_STALL_MS: '90000' }, 90_000],
])('the turn stall time from %j is %i ms', (extra, expected) => {
  expect(configFromEnv(env(extra)).turnStallMs).toBe(expected);
});

test.each(['0', '-5', 'ten minutes'])('a turn stall time of %j stops the start with a sentence', (value) => {
  expect(() => configFromEnv(env({ QUORVANE_TURN_STALL_MS: value }))).toThrow(
    `QUORVANE_TURN_STALL_MS must be a positive number of milliseconds, not "${value}".`,
  );
});
