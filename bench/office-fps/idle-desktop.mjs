// CPU of the desktop window showing the office with nothing happening: the
// shell, its web-engine processes and the companion together, under a virtual
// display (see run.sh), sampled over a window after the page has settled.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { median } from '../lib/office-page.mjs';
import { coresBusy } from '../lib/process-cpu.mjs';
import { freePort } from '../lib/ports.mjs';

const here = resolve(new URL('.', import.meta.url).pathname);
const repo = resolve(here, '../..');
const scratch = join(repo, 'build/bench-idle-desktop');
const WINDOW_MS = Number(process.env.IDLE_WINDOW_MS ?? 10_000);
const SETTLE_MS = Number(process.env.IDLE_SETTLE_MS ?? 15_000);
const ROUNDS = Number(process.env.IDLE_ROUNDS ?? 3);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));


async function runOnce() {
  const home = mkdtempSync(join(scratch, 'home-'));
  const runtime = mkdtempSync('/tmp/tellaro-idle-run-');
  const port = await freePort();
  const env = {
    ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'), XDG_RUNTIME_DIR: runtime, CODEX_HOME: join(home, '.codex'),
    QUORVANE_COMPANION_PORT: String(port), TELLARO_TRACE_EVENTS: '1',
  };
  const child = spawn(join(repo, 'build/app/tellaro'), [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const exited = new Promise((done) => child.on('exit', done));
  let loaded = false;
  let companionPid = 0;
  let buffered = '';
  child.stdout.on('data', (chunk) => {
    buffered += chunk;
    let lf;
    while ((lf = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, lf);
      buffered = buffered.slice(lf + 1);
      if (line.startsWith('page-loaded ')) loaded = true;
      if (line.startsWith('companion-pid ')) companionPid = Number(line.split(' ')[1]);
    }
  });
  try {
    for (let i = 0; i < 600 && !loaded; i++) await sleep(50);
    if (!loaded) throw new Error('the office page never loaded');
    // First frames, shader compiles and the first polls are over by then.
    await sleep(SETTLE_MS);
    const [all, companion] = await Promise.all([
      coresBusy(child.pid, WINDOW_MS),
      companionPid ? coresBusy(companionPid, WINDOW_MS) : Promise.resolve(NaN),
    ]);
    return { all, companion };
  } finally {
    child.kill('SIGTERM');
    await Promise.race([exited, sleep(5000)]);
    if (child.exitCode === null) child.kill('SIGKILL');
    if (companionPid) {
      try {
        process.kill(companionPid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    await sleep(500);
    for (const dir of [home, runtime]) rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

mkdirSync(scratch, { recursive: true });
const runs = [];
for (let i = 0; i < ROUNDS; i++) runs.push(await runOnce());
rmSync(scratch, { recursive: true, force: true });

const f = (n) => n.toFixed(3);
const all = runs.map((r) => r.all);
const companion = runs.map((r) => r.companion);
console.log(`idle-desktop: the desktop window (virtual display, software GL) with nothing happening, ${ROUNDS} runs of ${WINDOW_MS / 1000} s, cores busy`);
console.log(`  shell + web processes + companion: median ${f(median(all))}  (runs ${all.map(f).join(', ')}; goal <= 0.05)`);
console.log(`  of which the companion:            median ${f(median(companion))}  (runs ${companion.map(f).join(', ')})`);
