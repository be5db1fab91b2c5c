// Codex turns benchmark: how long a trivial office turn takes against a bare
// `codex exec` of the same prompt on the same fake model (pairs measured in
// turn, so a drifting machine shows in both), the first turn after start on
// its own, what 1 and 7 concurrent turns cost in memory counting every
// process the app starts for them, and a follow-up's latency against a fresh
// task's. The office's warm turn is a worker's next brief in the same folder,
// whose thread was started ahead; a brief in a folder new to it is timed too.
// Needs the built app (make build).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { Readable } from 'node:stream';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const PAIRS = Number(process.env.BENCH_PAIRS) || 10;
const FOLLOW_UP_PAIRS = Number(process.env.BENCH_FOLLOW_UP_PAIRS) || 5;
const CONCURRENT = 7;

if (!fs.existsSync(path.join(repo, 'build', 'app', 'companion', 'server.mjs'))) {
  console.error('build/app is missing: run "make build" first.');
  process.exit(1);
}
fs.mkdirSync(path.join(repo, 'build', 'test-tmp'), { recursive: true });
const scratch = fs.mkdtempSync(path.join(repo, 'build', 'test-tmp', 'bench-codex-turns-'));

/** The tests' fake model and companion harness, built from their TypeScript for plain Node. */
async function loadKit() {
  const entry = [
    `export { startFakeModel, message, execCommand, held } from ${JSON.stringify(path.join(repo, 'tests/fake-model/server.ts'))};`,
    `export { startCompanion, codexBinary, codexConfigToml } from ${JSON.stringify(path.join(repo, 'tests/support/companion-harness.ts'))};`,
  ].join('\n');
  const outfile = path.join(scratch, 'kit.mjs');
  execFileSync(path.join(repo, 'node_modules/.bin/esbuild'), ['--bundle', '--platform=node', '--format=esm', `--outfile=${outfile}`,
    '--log-level=warning', `--sourcefile=${path.join(here, 'kit.ts')}`, '--loader=ts', `--define:import.meta.url=${JSON.stringify(`file://${path.join(repo, 'tests/support/companion-harness.ts')}`)}`],
  { input: entry, cwd: repo });
  return import(outfile);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `median ${median(values).toFixed(3)}, min ${Math.min(...values).toFixed(3)}, max ${Math.max(...values).toFixed(3)}`;
const seconds = (values) => `${range(values.map((ms) => ms / 1000))} s`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** POSTs one task and resolves with the milliseconds until its `completed` event, and its id. */
async function officeTurn(companion, body) {
  const began = performance.now();
  const response = await companion.api('/local-api/executions', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ executionId: crypto.randomUUID(), ...body }),
  });
  if (response.status !== 200) throw new Error(`the task was refused: ${response.status} ${await response.text()}`);
  let last = null;
  let id = null;
  for await (const line of readline.createInterface({ input: Readable.fromWeb(response.body) })) {
    if (!line.trim()) continue;
    last = JSON.parse(line);
    id ??= last.executionId;
    if (last.type === 'completed') return { ms: performance.now() - began, id };
  }
  throw new Error(`the task ended without completing: ${JSON.stringify(last)}`);
}

/** Runs `codex exec --json` and resolves with the milliseconds from its start until it printed turn.completed. */
function bareExec(kit, env, workspace, prompt) {
  return new Promise((resolve, reject) => {
    const began = performance.now();
    const child = spawn(kit.codexBinary(), ['exec', '--json', '--skip-git-repo-check', '-C', workspace, prompt], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let done = false;
    child.stderr.resume();
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (!done && line.includes('"type":"turn.completed"')) {
        done = true;
        resolve(performance.now() - began);
      }
    });
    child.once('exit', (code) => {
      if (!done) reject(new Error(`codex exec exited with ${code} before its turn completed`));
    });
  });
}

function childrenOf(pid) {
  const parent = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const found = [pid];
  for (let i = 0; i < found.length; i += 1) for (const [child, ppid] of parent) if (ppid === found[i]) found.push(child);
  return found;
}

/** Every process of the app (the companion and all it started, however deep), with RSS and PSS in MiB. */
function appMemory(companionPid) {
  let rss = 0;
  let pss = 0;
  const names = new Map();
  for (const pid of childrenOf(companionPid)) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) / 1024;
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) / 1024;
      const name = path.basename(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] || '?');
      names.set(name, (names.get(name) ?? 0) + 1);
    } catch { /* ended meanwhile, or a zombie */ }
  }
  return { rss, pss, processes: [...names].map(([name, count]) => `${name}×${count}`).join(' ') };
}

/** Starts `count` turns that each run a command, measures the app while all of them run, then stops them. */
async function concurrentMemory(kit, companion, model, count) {
  const unique = `${Date.now() % 100000}`;
  const stops = [];
  const streams = [];
  for (let i = 0; i < count; i += 1) {
    const word = `Concurrent${unique}n${i}`;
    model.enqueueFor(word, kit.execCommand(`sleep 120.${unique}${i}`), kit.message('Stopped before this.'));
    const stop = new AbortController();
    stops.push(stop);
    streams.push(companion.api('/local-api/executions', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ title: word, workerId: `worker-${i}`, taskType: 'development', capability: 'repo.modify' }),
      signal: stop.signal,
    }).then((response) => response.text()).catch(() => {}));
  }
  const running = () => fs.readdirSync('/proc').filter((entry) => {
    try {
      return fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').startsWith(`sleep\u0000120.${unique}`);
    } catch {
      return false;
    }
  }).length;
  const deadline = Date.now() + 60_000;
  while (running() < count) {
    if (Date.now() > deadline) throw new Error(`only ${running()} of ${count} turns got their command running`);
    await sleep(100);
  }
  await sleep(500);
  const memory = appMemory(companion.pid);
  for (const stop of stops) stop.abort();
  await Promise.all(streams);
  while (running() > 0) await sleep(100);
  return memory;
}

const kit = await loadKit();
const model = await kit.startFakeModel({ defaultText: 'Hi.' });
const companion = await kit.startCompanion({ fakeModel: model });
// The bare side gets a Codex home of its own with the same model and no MCP servers: codex exec as a user would run it.
const bareHome = path.join(scratch, 'bare');
fs.mkdirSync(path.join(bareHome, 'codex'), { recursive: true });
fs.mkdirSync(path.join(bareHome, 'tmp'), { recursive: true });
fs.mkdirSync(path.join(bareHome, 'workspace'), { recursive: true });
fs.writeFileSync(path.join(bareHome, 'codex', 'config.toml'), kit.codexConfigToml({ modelUrl: model.url }));
const bareEnv = { PATH: process.env.PATH, HOME: bareHome, CODEX_HOME: path.join(bareHome, 'codex'), TMPDIR: path.join(bareHome, 'tmp'), FAKE_API_KEY: 'bench', LANG: 'C.UTF-8' };

try {
  const prompt = (n) => `Say hi ${n}`;
  const first = await officeTurn(companion, { title: prompt('first') });
  console.log(`first office turn after start (starts the app-server): ${(first.ms / 1000).toFixed(3)} s`);
  await bareExec(kit, bareEnv, path.join(bareHome, 'workspace'), prompt('warm-up'));

  const office = [];
  const newFolder = [];
  const bare = [];
  for (let i = 0; i < PAIRS; i += 1) {
    office.push((await officeTurn(companion, { title: prompt(i) })).ms);
    bare.push(await bareExec(kit, bareEnv, path.join(bareHome, 'workspace'), prompt(i)));
    // A folder the office has not worked in yet: no thread was started ahead for it.
    const folder = fs.mkdtempSync(path.join(scratch, 'folder-'));
    newFolder.push((await officeTurn(companion, { title: prompt(`new ${i}`), workspacePath: folder })).ms);
  }
  const ratios = office.map((ms, i) => ms / bare[i]);
  console.log(`trivial turn, ${PAIRS} pairs in turn (office POST → completed; codex exec start → turn.completed):`);
  console.log(`  office, warm app-server: ${seconds(office)}`);
  console.log(`  bare codex exec:         ${seconds(bare)}`);
  console.log(`  ratio office / bare:     ${range(ratios)} (goal ≤ 0.6)`);
  console.log(`  office, a folder new to it (its thread starts with the brief): ${seconds(newFolder)}, ratio to bare ${range(newFolder.map((ms, i) => ms / bare[i]))}`);

  // Memory while turns run: every process the companion started, however deep.
  const one = await concurrentMemory(kit, companion, model, 1);
  const seven = await concurrentMemory(kit, companion, model, CONCURRENT);
  console.log(`memory with 1 running turn:  RSS ${one.rss.toFixed(0)} MiB, PSS ${one.pss.toFixed(0)} MiB (${one.processes})`);
  console.log(`memory with ${CONCURRENT} running turns: RSS ${seven.rss.toFixed(0)} MiB, PSS ${seven.pss.toFixed(0)} MiB (${seven.processes})`);
  console.log(`  ratio ${CONCURRENT} / 1: RSS ${(seven.rss / one.rss).toFixed(2)}, PSS ${(seven.pss / one.pss).toFixed(2)} (goal ≤ 2)`);

  // A follow-up comes after the user read the answer: by then its thread has unloaded and is resumed.
  const fresh = [];
  const followUps = [];
  let previous = (await officeTurn(companion, { title: prompt('conversation') })).id;
  for (let i = 0; i < FOLLOW_UP_PAIRS; i += 1) {
    await sleep(1500);
    fresh.push((await officeTurn(companion, { title: prompt(`fresh ${i}`) })).ms);
    await sleep(1500);
    const reply = await officeTurn(companion, { title: 'Reply', description: `And then ${i}?`, continuesExecutionId: previous });
    followUps.push(reply.ms);
    previous = reply.id;
  }
  console.log(`follow-up against a fresh task, ${FOLLOW_UP_PAIRS} pairs, each after its thread unloaded (POST → completed):`);
  console.log(`  fresh task: ${seconds(fresh)}`);
  console.log(`  follow-up:  ${seconds(followUps)}`);
  console.log(`  ratio follow-up / fresh: ${range(followUps.map((ms, i) => ms / fresh[i]))}`);
} finally {
  await companion.stop();
  await model.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
