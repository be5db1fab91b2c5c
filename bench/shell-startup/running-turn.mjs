// A Codex turn running `sleep` in the app under measurement: the real Codex CLI
// against the tests' fake model, so a quit has a whole process tree to end.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import Database from 'better-sqlite3';

/** The tests' fake model and Codex config, built from their TypeScript for plain Node. */
export async function loadFakeModel(repo, scratch) {
  const entry = [
    `export { startFakeModel, execCommand, hang } from ${JSON.stringify(join(repo, 'tests/fake-model/server.ts'))};`,
    `export { codexConfigToml } from ${JSON.stringify(join(repo, 'tests/support/companion-harness.ts'))};`,
  ].join('\n');
  const outfile = join(scratch, 'fake-model.mjs');
  execFileSync(join(repo, 'node_modules/.bin/esbuild'), ['--bundle', '--platform=node', '--format=esm',
    `--outfile=${outfile}`, '--log-level=warning', `--sourcefile=${join(repo, 'bench/fake-model-entry.ts')}`, '--loader=ts'],
  { input: entry, cwd: repo });
  return import(outfile);
}

/** Environment for the app so its companion's Codex talks to `model` (a Codex home of its own, outside /tmp). */
export function turnEnvironment(kit, model, home) {
  const codexHome = join(home, 'codex-home');
  const tmp = join(home, 'tmp');
  mkdirSync(codexHome, { recursive: true });
  mkdirSync(tmp, { recursive: true });
  writeFileSync(join(codexHome, 'config.toml'), kit.codexConfigToml({ modelUrl: model.url }));
  return { CODEX_HOME: codexHome, TMPDIR: tmp, FAKE_API_KEY: 'bench-key' };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function processes() {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      found.push({ pid: Number(entry), cmdline: readFileSync(`/proc/${entry}/cmdline`, 'utf8'), environ: readFileSync(`/proc/${entry}/environ`, 'utf8') });
    } catch { /* gone */ }
  }
  return found;
}

/** What is left of the turn: the command, its sandbox wrappers and Codex. Zombies have no command line. */
export function turnProcesses(turn) {
  return processes().filter((p) => p.cmdline !== '' &&
    (p.cmdline.includes(`sleep\0${turn.unique}`) || (p.environ.includes(`CODEX_HOME=${turn.codexHome}\0`) && p.cmdline.includes('codex'))));
}

/** Starts a turn whose command sleeps; resolves once the command itself runs. */
export async function startSleepingTurn({ kit, model, origin, appData, codexHome }) {
  const unique = `900.${Date.now() % 100000}${Math.floor(Math.random() * 10)}`;
  model.enqueueFor(unique, kit.execCommand(`sleep ${unique}`), kit.hang());
  const token = readFileSync(join(appData, 'data/local-api-token'), 'utf8').trim();
  const response = await fetch(`${origin}/local-api/executions`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
    body: JSON.stringify({ title: `Sleep ${unique}`, taskType: 'development', capability: 'repo.modify' }),
  });
  if (response.status !== 200) throw new Error(`the turn did not start: ${response.status} ${await response.text()}`);
  const reader = response.body.getReader();
  const first = new TextDecoder().decode((await reader.read()).value);
  const executionId = JSON.parse(first.split('\n')[0]).executionId;
  // The rest of the stream is read (and dropped) until the app ends it.
  void (async () => { try { while (!(await reader.read()).done) { /* dropped */ } } catch { /* cut off */ } })();
  const turn = { unique, executionId, codexHome, appData };
  for (let i = 0; i < 600; i++) {
    if (processes().some((p) => p.cmdline === `sleep\0${unique}\0`)) return turn;
    await sleep(50);
  }
  throw new Error('the turn never ran its command');
}

/** The run's status as the companion recorded it. */
export function recordedStatus(turn) {
  const db = new Database(resolve(turn.appData, 'data/companion.db'), { readonly: true });
  try {
    return db.prepare('SELECT status FROM executions WHERE id = ?').get(turn.executionId)?.status ?? 'missing';
  } finally {
    db.close();
  }
}
