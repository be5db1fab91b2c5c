// Nothing of a Codex turn outlives the companion: each way it ends is tried
// with a turn running `sleep` through the real Codex CLI against the fake model.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import Database from 'better-sqlite3';
import { afterEach, describe, expect, test } from 'vitest';
import { startCompanion, type RunningCompanion } from '../../tests/support/companion-harness.ts';
import { execCommand, hang } from '../../tests/fake-model/server.ts';
import { readTokenFile } from '../src/local-api-token.ts';
import { readEvents } from './ndjson.ts';
import { commandLine, isAlive, processesMatching } from '../../tests/support/processes.ts';

const started: RunningCompanion[] = [];
afterEach(async () => {
  await Promise.all(started.splice(0).map((c) => c.stop()));
});

async function companionWith(env: Record<string, string> = {}): Promise<RunningCompanion> {
  const companion = await startCompanion({ env });
  started.push(companion);
  return companion;
}

function authorization(dataDir: string): Record<string, string> {
  const token = readTokenFile(dataDir);
  return token ? { authorization: `Bearer ${token}` } : {};
}

interface RunningTurn {
  executionId: string;
  /** The command's own process; its wrappers' command lines hold `sleep <unique>` too. */
  sleep: number;
  unique: string;
  /** The stream, read to its end in the background. */
  stream: Promise<unknown>;
}

/** Starts a turn whose command sleeps, and resolves once the command runs. */
async function turnRunningSleep(companion: RunningCompanion): Promise<RunningTurn> {
  const unique = `700.${Date.now() % 100000}${Math.floor(Math.random() * 10)}`;
  companion.fakeModel.enqueue(execCommand(`sleep ${unique}`), hang());
  const response = await fetch(`${companion.origin}/local-api/executions`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...authorization(companion.dataDir) },
    body: JSON.stringify({ title: 'Long job', taskType: 'development', capability: 'repo.modify' }),
  });
  expect(response.status, companion.logs()).toBe(200);
  let executionId = '';
  let toolStarted!: () => void;
  const running = new Promise<void>((resolve) => (toolStarted = resolve));
  const stream = readEvents(response, (event) => {
    executionId = event.executionId;
    if (event.type === 'tool_started') toolStarted();
  }).catch(() => []);
  await running;
  // The sandbox's wrappers come first; the command itself a moment later.
  const command = () => processesMatching(`sleep ${unique}`).find((pid) => commandLine(pid) === `sleep\0${unique}\0`);
  await expect.poll(command, { timeout: 15_000 }).toBeDefined();
  return { executionId, sleep: command()!, unique, stream };
}

function codexProcessesOf(companion: RunningCompanion): number[] {
  return processesMatching(`CODEX_HOME=${companion.codexHome}`, 'environ').filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('app-server');
    } catch {
      return false;
    }
  });
}

function statusOf(dataDir: string, executionId: string): string | undefined {
  const db = new Database(path.join(dataDir, 'companion.db'), { readonly: true });
  try {
    return (db.prepare('SELECT status FROM executions WHERE id = ?').get(executionId) as { status: string } | undefined)?.status;
  } finally {
    db.close();
  }
}

describe('a companion that is told to end ends its turns first', () => {
  test.each(['SIGTERM', 'SIGINT', 'SIGHUP'] as const)('%s', async (signal) => {
    const companion = await companionWith();
    const turn = await turnRunningSleep(companion);
    // Every process of the run carries its mark, even where parentage does not reach.
    expect(fs.readFileSync(`/proc/${turn.sleep}/environ`, 'utf8')).toMatch(/QUORVANE_CODEX_RUN=[0-9a-f-]{36}/);

    process.kill(companion.pid, signal);
    await expect.poll(() => isAlive(companion.pid), { timeout: 5_000 }).toBe(false);
    expect(processesMatching(`sleep ${turn.unique}`).filter(isAlive)).toEqual([]);
    expect(codexProcessesOf(companion)).toEqual([]);
    expect(statusOf(companion.dataDir, turn.executionId)).toBe('interrupted');
  });
});

test('a companion that crashed has what its turn left running ended by the next one, before it serves', async () => {
  const first = await companionWith();
  const turn = await turnRunningSleep(first);
  process.kill(first.pid, 'SIGKILL');
  await expect.poll(() => isAlive(first.pid), { timeout: 5_000 }).toBe(false);

  expect(isAlive(turn.sleep), 'the crash alone ended the command').toBe(true);

  await companionWith({ QUORVANE_DATA_DIR: first.dataDir });
  // Killed before the next companion listened, which the harness waited for; gone a moment later.
  await expect.poll(() => processesMatching(`sleep ${turn.unique}`).filter(isAlive), { timeout: 1_000 }).toEqual([]);
  expect(codexProcessesOf(first)).toEqual([]);
  expect(statusOf(first.dataDir, turn.executionId)).toBe('interrupted');
});

test('a lane setup script, and what it moved to a session of its own, end with the companion', async () => {
  const companion = await companionWith();
  const unique = `701.${Date.now() % 100000}${Math.floor(Math.random() * 10)}`;
  const repo = path.join(companion.root, 'setup-repo');
  fs.mkdirSync(path.join(repo, '.tellaro'), { recursive: true });
  fs.writeFileSync(path.join(repo, '.tellaro', 'setup.sh'), `setsid sleep ${unique} </dev/null >/dev/null 2>&1 &\nsleep ${unique}\n`);
  const git = (...args: string[]) =>
    execFileSync('git', ['-c', 'user.name=Test', '-c', 'user.email=test@example.com', ...args], { cwd: repo, env: { ...process.env, GIT_CEILING_DIRECTORIES: companion.root } });
  git('init', '--quiet');
  git('add', '--all');
  git('commit', '--quiet', '-m', 'Setup');
  const post = async (pathname: string, body: unknown) => {
    const response = await fetch(`${companion.origin}${pathname}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', ...authorization(companion.dataDir) },
      body: JSON.stringify(body),
    });
    expect(response.status, companion.logs()).toBeLessThan(300);
    return (await response.json()) as { id: string };
  };
  const lane = await post('/local-api/git/worktrees', { repositoryPath: repo, workerId: 'alex', title: 'Setup', approved: true });
  await post(`/local-api/git/worktrees/${lane.id}/setup`, { approved: true });
  await expect.poll(() => processesMatching(`sleep ${unique}`).filter(isAlive).length, { timeout: 5_000 }).toBe(2);

  process.kill(companion.pid, 'SIGTERM');
  await expect.poll(() => isAlive(companion.pid), { timeout: 5_000 }).toBe(false);
  await expect.poll(() => processesMatching(`sleep ${unique}`).filter(isAlive), { timeout: 2_000 }).toEqual([]);
});
