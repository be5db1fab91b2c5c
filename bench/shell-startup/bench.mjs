// Start-up benchmark of the desktop shell. Runs inside a virtual display and a
// private session bus (see run.sh) and prints medians over several runs.
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import net from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadFakeModel, recordedStatus, startSleepingTurn, turnEnvironment, turnProcesses } from './running-turn.mjs';
import { freePort } from '../lib/ports.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const appDir = join(repo, 'build/app');
const scratch = join(repo, 'build/bench-shell-startup');
const runs = Number(process.env.BENCH_RUNS ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));


function accepts(port) {
  return new Promise((res) => {
    const socket = net.connect({ port, host: '127.0.0.1' });
    socket.setTimeout(250, () => { socket.destroy(); res(false); });
    socket.on('connect', () => { socket.destroy(); res(true); });
    socket.on('error', () => res(false));
  });
}

function gdbus(args) {
  return execFileSync('gdbus', ['call', '--session', ...args],
    { encoding: 'utf8', timeout: 3000, stdio: ['ignore', 'pipe', 'ignore'] });
}

// The Quit entry of the process's tray menu, found through GetLayout.
function findQuit(pid) {
  const names = gdbus(['--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.ListNames']).match(/':[0-9.]+'/g) ?? [];
  for (const quoted of names) {
    const name = quoted.slice(1, -1);
    try {
      const owner = gdbus(['--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
        '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', name]);
      if (!owner.includes(` ${pid},`)) continue;
      const layout = gdbus(['--timeout', '1', '--dest', name, '--object-path',
        '/org/ayatana/NotificationItem/com_brimwick_quorvane/Menu', '--method', 'com.canonical.dbusmenu.GetLayout',
        '--', '0', '-1', '[]']);
      const match = layout.match(/\((\d+), \{'label': <'Quit Tellaro'>\}/);
      if (match) return { name, id: match[1] };
    } catch { /* not this connection */ }
  }
  return null;
}

function clickQuit(entry) {
  gdbus(['--dest', entry.name, '--object-path', '/org/ayatana/NotificationItem/com_brimwick_quorvane/Menu',
    '--method', 'com.canonical.dbusmenu.Event', '--', entry.id, 'clicked', '<int32 0>', '0']);
}

function peakKiB(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    return Number(status.match(/VmHWM:\s+(\d+)/)?.[1] ?? 0);
  } catch { return 0; }
}

function children(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) found.push(Number(entry));
    } catch { /* gone */ }
  }
  return found;
}

function descendants(pid, skip) {
  return children(pid).filter((c) => c !== skip).flatMap((c) => [c, ...descendants(c, skip)]);
}

// `turn`: { kit, model } to quit with a Codex turn running `sleep`.
async function runOnce(executable, { waitForCompanion = true, turn = null } = {}) {
  const home = mkdtempSync(join(scratch, 'home-'));
  const runtime = mkdtempSync('/tmp/tellaro-bench-run-');
  const port = await freePort();
  const env = {
    ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'), XDG_RUNTIME_DIR: runtime, CODEX_HOME: join(home, '.codex'),
    QUORVANE_COMPANION_PORT: String(port), TELLARO_TRACE_EVENTS: '1',
    ...(turn ? turnEnvironment(turn.kit, turn.model, home) : {}),
  };
  const started = performance.now();
  const child = spawn(executable, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const marks = {};
  let companionPid = 0;
  let buffered = '';
  const exited = new Promise((res) => child.on('exit', (code) => res({ code, at: performance.now() })));
  child.stdout.on('data', (chunk) => {
    buffered += chunk;
    let lf;
    while ((lf = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, lf);
      buffered = buffered.slice(lf + 1);
      if (line === 'window-mapped' && !marks.mapped) marks.mapped = performance.now() - started;
      if (line.startsWith('page-loaded ') && !marks.loaded) marks.loaded = performance.now() - started;
      if (line.startsWith('companion-pid ')) companionPid = Number(line.split(' ')[1]);
      if (['quit-started', 'companion-stopped', 'event-loop-ended'].includes(line)) marks[line] = performance.now();
    }
  });
  for (let i = 0; i < 600 && !(marks.mapped && marks.loaded); i++) await sleep(50);
  if (!(marks.mapped && marks.loaded)) throw new Error('the window or the page never came up');
  for (let i = 0; waitForCompanion && i < 200 && !(await accepts(port)); i++) await sleep(50);
  await sleep(1500); // let the page settle so the peaks include its first frames

  const running = turn && await startSleepingTurn({
    ...turn, origin: `http://127.0.0.1:${port}`, appData: join(home, '.local/share/com.brimwick.quorvane'), codexHome: env.CODEX_HOME,
  });

  const shellPeak = peakKiB(child.pid);
  const engine = descendants(child.pid, companionPid);
  const withEngine = shellPeak + engine.reduce((sum, pid) => sum + peakKiB(pid), 0);

  let quit = null;
  for (let i = 0; i < 50 && !quit; i++) { quit = findQuit(child.pid); if (!quit) await sleep(100); }
  if (!quit) throw new Error('no tray menu found');
  const clicked = performance.now();
  clickQuit(quit);
  const end = await Promise.race([exited, sleep(5000).then(() => null)]);
  if (!end) { child.kill('SIGKILL'); throw new Error('did not quit'); }
  let turnGone = null;
  let status = null;
  if (running) {
    for (let i = 0; i < 200 && turnGone === null; i++) {
      if (turnProcesses(running).length === 0) turnGone = performance.now() - clicked;
      else await sleep(25);
    }
    status = recordedStatus(running);
  }
  if (companionPid) { try { process.kill(companionPid, 'SIGKILL'); } catch { /* already gone */ } }
  // The web engine's helpers end shortly after the shell; let them finish writing caches.
  const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };
  for (let i = 0; i < 40 && engine.some(alive); i++) await sleep(50);
  for (const dir of [home, runtime]) removeLater(dir);
  return {
    ...marks, shellPeak, withEngine, engineProcesses: engine.length, quit: end.at - clicked, code: end.code,
    quitSequence: marks['companion-stopped'] - marks['quit-started'], turnGone, status,
  };
}

// A copy of the application folder whose companion accepts but never answers.
function silentApp() {
  const dir = join(scratch, 'silent-app');
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(join(dir, 'companion'), { recursive: true });
  copyFileSync(join(appDir, 'tellaro'), join(dir, 'tellaro'));
  symlinkSync(process.execPath, join(dir, 'node'));
  copyFileSync(join(here, 'silent-companion.mjs'), join(dir, 'companion/server.mjs'));
  cpSync(join(appDir, 'integration'), join(dir, 'integration'), { recursive: true });
  return join(dir, 'tellaro');
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// A web-engine helper may still be writing its shader cache into a run's home
// after the shell has gone; what cannot be removed now is removed at the end.
const leftovers = [];
function removeLater(dir) {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch {
    leftovers.push(dir);
  }
}

mkdirSync(scratch, { recursive: true });
const normal = [];
const silent = [];
const withTurn = [];
const silentExe = silentApp();
const kit = await loadFakeModel(repo, scratch);
const model = await kit.startFakeModel();
// Interleaved, so every kind of run sees the same machine load.
for (let i = 0; i < runs; i++) {
  normal.push(await runOnce(join(appDir, 'tellaro')));
  silent.push(await runOnce(silentExe));
  withTurn.push(await runOnce(join(appDir, 'tellaro'), { turn: { kit, model } }));
}
await model.close();

const ms = (v) => `${v.toFixed(0)} ms`;
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
console.log(`shell start-up benchmark, median of ${runs} runs (min-max)`);
const row = (label, values, fmt) =>
  console.log(`  ${label.padEnd(46)} ${fmt(median(values)).padStart(10)}   (${fmt(Math.min(...values))} - ${fmt(Math.max(...values))})`);
row('exec -> window mapped', normal.map((r) => r.mapped), ms);
row('exec -> office page load finished', normal.map((r) => r.loaded), ms);
row('peak RSS, shell process alone', normal.map((r) => r.shellPeak), mib);
row(`peak RSS, shell + ${normal[0].engineProcesses} web-engine processes`, normal.map((r) => r.withEngine), mib);
row('quit time, companion answers', normal.map((r) => r.quit), ms);
row('quit time, companion never answers', silent.map((r) => r.quit), ms);
row('  of which tunnel stop + terminate, answers', normal.map((r) => r.quitSequence), ms);
row('  of which tunnel stop + terminate, silent', silent.map((r) => r.quitSequence), ms);
row('quit time, a Codex turn running sleep', withTurn.map((r) => r.quit), ms);
row('  of which tunnel stop + terminate, turn', withTurn.map((r) => r.quitSequence), ms);
const ended = withTurn.filter((r) => r.turnGone !== null);
if (ended.length) row('  Quit clicked -> nothing of the turn running', ended.map((r) => r.turnGone), ms);
console.log(`  turns still running 5 s after the quit: ${withTurn.length - ended.length} of ${withTurn.length}`);
console.log(`  turns recorded as: ${withTurn.map((r) => r.status).join(' ')}`);
console.log(`  quit exit codes: ${[...normal, ...silent, ...withTurn].map((r) => r.code).join(' ')}`);
rmSync(join(scratch, 'silent-app'), { recursive: true, force: true });
for (const dir of leftovers) rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
