// Companion start to its first answer, and its idle memory, for one or more
// application folders measured in turn (A B A B …), so two builds (another
// Node.js, other dependencies) compare on the same machine in the same minute:
//   node bench/companion/first-answer.mjs [APP_DIR ...]   (default build/app)
// Each round also times a bare `node -e ''` and a bare listener of the same
// folder's Node.js: what the runtime costs before any of our code runs.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const apps = (process.argv.length > 2 ? process.argv.slice(2) : [path.join(repo, 'build', 'app')]).map((dir) => path.resolve(dir));
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 9);
const IDLE_SETTLE_MS = 3000;
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-first-answer-'));
const now = () => performance.now();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const freePort = () =>
  new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

/** Resolves with the status of a GET once anything answers on the port. */
async function firstAnswer(port, headers = {}) {
  for (;;) {
    const status = await new Promise((resolve) => {
      const request = http.get({ host: '127.0.0.1', port, path: '/local-api/captures/pending', headers }, (response) => {
        response.resume();
        resolve(response.statusCode);
      });
      request.on('error', () => resolve(null));
    });
    if (status !== null) return status;
    await new Promise((r) => setTimeout(r, 2));
  }
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}

function rssMiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

async function companionRound(app, index, measureIdle) {
  const port = await freePort();
  const dataDir = path.join(root, `data-${index}`);
  const started = now();
  const child = spawn(path.join(app, 'node'), [path.join(app, 'companion', 'server.mjs')], {
    env: {
      PATH: process.env.PATH,
      HOME: path.join(root, 'home'),
      CODEX_HOME: path.join(root, 'codex-home'),
      QUORVANE_COMPANION_PORT: String(port),
      QUORVANE_EVENTS_PORT: '0',
      QUORVANE_DATA_DIR: dataDir,
      QUORVANE_WORKSPACE: path.join(root, 'workspace'),
      QUORVANE_LOG_LEVEL: 'warn',
    },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  await firstAnswer(port);
  const answered = now() - started;
  let idle = null;
  if (measureIdle) {
    await new Promise((r) => setTimeout(r, IDLE_SETTLE_MS));
    idle = rssMiB(child.pid);
  }
  await stop(child);
  return { answered, idle };
}

async function bareExit(app) {
  const started = now();
  const child = spawn(path.join(app, 'node'), ['-e', ''], { stdio: 'ignore' });
  await new Promise((resolve) => child.once('exit', resolve));
  return now() - started;
}

const bareListener = async (app) => {
  const port = await freePort();
  const started = now();
  const child = spawn(path.join(app, 'node'), ['-e', `require('node:http').createServer((q, s) => s.end()).listen(${port}, '127.0.0.1')`], { stdio: 'ignore' });
  await firstAnswer(port);
  const elapsed = now() - started;
  await stop(child);
  return elapsed;
};

const figures = apps.map(() => ({ answered: [], idle: [], bareExit: [], bareListener: [] }));
let index = 0;
for (let round = 0; round <= ROUNDS; round++) {
  for (const [i, app] of apps.entries()) {
    const { answered, idle } = await companionRound(app, index++, round % 3 === 1);
    const exit = await bareExit(app);
    const listener = await bareListener(app);
    if (round === 0) continue; // warm-up: file cache, first spawn
    figures[i].answered.push(answered);
    if (idle !== null) figures[i].idle.push(idle);
    figures[i].bareExit.push(exit);
    figures[i].bareListener.push(listener);
  }
}

for (const [i, app] of apps.entries()) {
  const version = spawnSync(path.join(app, 'node'), ['--version'], { encoding: 'utf8' }).stdout.trim();
  const f = figures[i];
  console.log(`${app} (${version})`);
  console.log(
    `  start → first answer: median ${median(f.answered).toFixed(1)} ms; bare node -e '': ${median(f.bareExit).toFixed(1)} ms; ` +
      `bare HTTP listener → first answer: ${median(f.bareListener).toFixed(1)} ms (${ROUNDS} rounds)`,
  );
  console.log(`  idle RSS ${IDLE_SETTLE_MS / 1000} s after start: median ${median(f.idle).toFixed(1)} MiB (${f.idle.length} samples)`);
}
if (apps.length === 2) {
  const ratio = (key) => (median(figures[1][key]) / median(figures[0][key])).toFixed(2);
  console.log(`second / first: first answer ${ratio('answered')}, bare node -e ${ratio('bareExit')}, idle RSS ${ratio('idle')}`);
}
console.log(`load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
fs.rmSync(root, { recursive: true, force: true });
