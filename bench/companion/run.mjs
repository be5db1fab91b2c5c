// Companion benchmark: start-up, per-event relay overhead, event-stream
// fan-out, idle memory and what checking the app's secret costs a request. Prints its figures; the machine is shared, so
// each figure comes with a baseline measured side by side in the same run.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const serverScript = path.join(repo, 'build', 'app', 'companion', 'server.mjs');
const synthetic = path.join(here, 'synthetic-app-server.mjs');
const node = fs.existsSync(path.join(repo, 'build', 'app', 'node')) ? path.join(repo, 'build', 'app', 'node') : process.execPath;
const now = () => performance.timeOrigin + performance.now();
const RELAY_EVENTS = 2000;
const WARM_UP = 200; // first events of a run pay for JIT and process start; left out
const ROUNDS = 3;
const FANOUT_EVENTS = 5000;
const LISTENERS = 5;
const AUTH_REQUESTS = 5000;

if (!fs.existsSync(serverScript)) {
  console.error(`${serverScript} is missing: run "make build" first.`);
  process.exit(1);
}
fs.mkdirSync(path.join(repo, 'build', 'test-tmp'), { recursive: true });
const root = fs.mkdtempSync(path.join(repo, 'build', 'test-tmp', 'bench-'));

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value) => `${value.toFixed(3)} ms`;

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

async function startCompanion(port, env = {}) {
  const started = now();
  const child = spawn(node, [serverScript], {
    env: {
      ...process.env,
      QUORVANE_COMPANION_PORT: String(port),
      QUORVANE_EVENTS_PORT: '0',
      QUORVANE_DATA_DIR: path.join(root, `data-${port}`),
      QUORVANE_WORKSPACE: path.join(root, 'workspace'),
      QUORVANE_CODEX_ENTRYPOINT: synthetic,
      QUORVANE_OFFICE_DIR: path.join(root, 'office'),
      QUORVANE_LOG_LEVEL: 'warn',
      ...env,
    },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  while (!(await canConnect(port))) await new Promise((r) => setTimeout(r, 2));
  const acceptedAfter = now() - started;
  // Started without the shell, it made the app's secret in its data folder.
  const token = fs.readFileSync(path.join(root, `data-${port}`, 'local-api-token'), 'utf8').trim();
  return { child, port, acceptedAfter, auth: { authorization: `Bearer ${token}` } };
}

async function stop(child) {
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function rssKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

/** Baseline: a bare Node process until it accepts connections. */
async function bareNodeStart(port) {
  const started = now();
  const child = spawn(node, ['-e', `require('node:net').createServer().listen(${port}, '127.0.0.1')`], { stdio: 'ignore' });
  while (!(await canConnect(port))) await new Promise((r) => setTimeout(r, 2));
  const elapsed = now() - started;
  await stop(child);
  return elapsed;
}

async function measureStartup() {
  const companion = [];
  const bare = [];
  for (let i = 0; i < 5; i++) {
    const c = await startCompanion(await freePort());
    companion.push(c.acceptedAfter);
    await stop(c.child);
    bare.push(await bareNodeStart(await freePort()));
  }
  return { companion: quantile(companion, 0.5), bare: quantile(bare, 0.5) };
}

/** Latencies of stamped lines read straight from the synthetic runtime: the pipe's own cost. */
async function directLatencies() {
  const child = spawn(synthetic, [], { env: { ...process.env, BENCH_EVENTS: String(RELAY_EVENTS) }, stdio: ['pipe', 'pipe', 'inherit'] });
  const latencies = [];
  const lines = readline.createInterface({ input: child.stdout });
  const done = new Promise((resolve) => child.once('exit', resolve));
  lines.on('line', (line) => {
    const received = now();
    const match = /t=([\d.]+)/.exec(line);
    if (match) latencies.push(received - Number(match[1]));
    if (line.includes('turn/completed')) child.kill();
  });
  const write = (m) => child.stdin.write(`${JSON.stringify(m)}\n`);
  write({ id: 1, method: 'initialize', params: {} });
  write({ id: 2, method: 'thread/start', params: {} });
  write({ id: 3, method: 'turn/start', params: {} });
  await done;
  return latencies;
}

/** Runtime line written → NDJSON line read by the client, through the companion. */
async function relayLatencies(origin, auth) {
  const response = await fetch(`${origin}/local-api/executions`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...auth },
    body: JSON.stringify({ title: 'Relay benchmark', capability: 'code.read' }),
  });
  const latencies = [];
  const decoder = new TextDecoder();
  let buffer = '';
  let completed = false;
  for await (const chunk of response.body) {
    const received = now();
    buffer += decoder.decode(chunk, { stream: true });
    let newline;
    while ((newline = buffer.indexOf('\n')) >= 0) {
      const event = JSON.parse(buffer.slice(0, newline));
      buffer = buffer.slice(newline + 1);
      const match = event.type === 'progress' ? /t=([\d.]+)/.exec(event.message) : null;
      if (match) latencies.push(received - Number(match[1]));
      if (event.type === 'completed') completed = true;
    }
  }
  if (!completed) throw new Error('the relay run did not complete');
  return latencies;
}

/** Bundles a TypeScript entry of this folder into the temp root, as the companion's own build does. */
async function bundleEntry(name) {
  const { build } = await import('esbuild');
  const bundle = path.join(root, `${name}.mjs`);
  await build({
    entryPoints: [path.join(here, `${name}.ts`)],
    outfile: bundle,
    bundle: true,
    platform: 'node',
    format: 'esm',
    target: 'node24',
    external: ['better-sqlite3'],
    alias: { glob: path.join(repo, 'companion', 'build-stubs', 'glob.mjs') },
    banner: { js: "import { createRequire as __createRequire } from 'node:module'; const require = __createRequire(import.meta.url);" },
    logLevel: 'warning',
  });
  return bundle;
}

/** Runs a bundled entry with arguments and returns its standard output parsed as JSON. */
function runBundle(bundle, args, env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(node, [bundle, ...args], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    child.stdout.on('data', (chunk) => (text += chunk));
    child.on('exit', (code) => (code === 0 ? resolve(JSON.parse(text)) : reject(new Error(`${path.basename(bundle)} exited with ${code}`))));
  });
}

/** The companion's event path alone, in one process (see inprocess-relay.ts). */
async function inProcessLatencies() {
  const bundle = await bundleEntry('inprocess-relay');
  fs.mkdirSync(path.join(root, 'workspace'), { recursive: true });
  const { status, latencies } = await runBundle(bundle, [synthetic, path.join(root, 'workspace')], {
    BENCH_EVENTS: String(RELAY_EVENTS),
    BENCH_INTERVAL_MS: '1',
  });
  if (status !== 'completed') throw new Error(`in-process relay ended ${status}`);
  return latencies.slice(WARM_UP);
}

/** The same request to a companion that checks the secret and to one that does not, in turn (see auth-overhead.ts). */
async function measureAuthOverhead() {
  const bundle = await bundleEntry('auth-overhead');
  const folder = path.join(root, 'auth');
  fs.mkdirSync(folder, { recursive: true });
  return runBundle(bundle, [folder, String(AUTH_REQUESTS)]);
}

async function measureFanout(origin, auth) {
  const counts = Array(LISTENERS).fill(0);
  const outOfOrder = Array(LISTENERS).fill(0);
  const controllers = [];
  const readers = [];
  for (let l = 0; l < LISTENERS; l++) {
    const controller = new AbortController();
    controllers.push(controller);
    const response = await fetch(`${origin}/local-api/office-events`, { signal: controller.signal, headers: auth });
    readers.push(
      (async () => {
        const decoder = new TextDecoder();
        let buffer = '';
        let expected = 0;
        try {
          for await (const chunk of response.body) {
            buffer += decoder.decode(chunk, { stream: true });
            let end;
            while ((end = buffer.indexOf('\n\n')) >= 0) {
              const frame = buffer.slice(0, end);
              buffer = buffer.slice(end + 2);
              if (!frame.startsWith('data: ')) continue;
              const event = JSON.parse(frame.slice(6));
              if (event.seq !== expected) outOfOrder[l]++;
              expected = event.seq + 1;
              counts[l]++;
              if (counts[l] === FANOUT_EVENTS) return;
            }
          }
        } catch {
          // aborted
        }
      })(),
    );
  }
  const started = now();
  const BATCH = 50;
  for (let i = 0; i < FANOUT_EVENTS; i += BATCH) {
    // Sequential batches keep the order defined while posting concurrently within a batch would not.
    for (let j = i; j < Math.min(i + BATCH, FANOUT_EVENTS); j++) {
      await fetch(`${origin}/local-api/office-events`, {
        method: 'POST',
        headers: { 'content-type': 'application/json', ...auth },
        body: JSON.stringify({ type: 'tool.started', workerId: 'alex', tool: 'bench', seq: j }),
      });
    }
  }
  const posted = now() - started;
  await Promise.race([Promise.all(readers), new Promise((r) => setTimeout(r, 30_000))]);
  const delivered = now() - started;
  controllers.forEach((c) => c.abort());
  return { counts, outOfOrder, posted, delivered };
}

async function main() {
  console.log(`companion benchmark (node ${process.version}, ${new Date().toISOString()})`);

  const startup = await measureStartup();
  console.log(`start → accepting connections: median ${ms(startup.companion)} (bare node listener: ${ms(startup.bare)}, ratio ${(startup.companion / startup.bare).toFixed(2)})`);

  const { child, port, auth } = await startCompanion(await freePort(), { BENCH_EVENTS: String(RELAY_EVENTS), BENCH_INTERVAL_MS: '1' });
  const origin = `http://127.0.0.1:${port}`;
  await new Promise((r) => setTimeout(r, 2000));
  const idle = rssKiB(child.pid);
  console.log(`idle RSS: ${(idle / 1024).toFixed(1)} MiB`);

  const p = (values, q) => quantile(values, q);
  const rounds = [];
  for (let round = 0; round < ROUNDS; round++) {
    // Side by side: the bare pipe from the same synthetic runtime, then the companion's relay.
    const direct = (await directLatencies()).slice(WARM_UP);
    const relay = (await relayLatencies(origin, auth)).slice(WARM_UP);
    rounds.push({ direct, relay });
    console.log(
      `  round ${round + 1}: relay p50 ${ms(p(relay, 0.5))} p99 ${ms(p(relay, 0.99))} | direct pipe p50 ${ms(p(direct, 0.5))} p99 ${ms(p(direct, 0.99))}`,
    );
  }
  const median = (values) => quantile(values, 0.5);
  const relayP50 = median(rounds.map((r) => p(r.relay, 0.5)));
  const relayP99 = median(rounds.map((r) => p(r.relay, 0.99)));
  const directP50 = median(rounds.map((r) => p(r.direct, 0.5)));
  const directP99 = median(rounds.map((r) => p(r.direct, 0.99)));
  console.log(
    `relay, runtime line → NDJSON line (${RELAY_EVENTS - WARM_UP} events × ${ROUNDS} rounds, median of rounds): p50 ${ms(relayP50)}, p99 ${ms(relayP99)}; ` +
      `direct pipe p50 ${ms(directP50)}, p99 ${ms(directP99)}; companion overhead p50 ${ms(relayP50 - directP50)}, p99 ${relayP99 >= directP99 ? ms(relayP99 - directP99) : 'within the noise of the bare pipe'} ` +
      `(goal p99 ≤ 2 ms: ${relayP99 <= 2 ? 'met' : 'NOT met'}; load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')})`,
  );

  const inProcess = [];
  for (let round = 0; round < ROUNDS; round++) inProcess.push(await inProcessLatencies());
  const ipP50 = median(inProcess.map((l) => p(l, 0.5)));
  const ipP99 = median(inProcess.map((l) => p(l, 0.99)));
  console.log(
    `relay inside the companion, runtime line read → NDJSON line written (median of ${ROUNDS} rounds): p50 ${ms(ipP50)}, p99 ${ms(ipP99)} ` +
      `(goal p99 ≤ 2 ms: ${ipP99 <= 2 ? 'met' : 'NOT met'}; rounds' p99: ${inProcess.map((l) => ms(p(l, 0.99))).join(', ')})`,
  );

  const fanout = await measureFanout(origin, auth);
  const lost = fanout.counts.map((c) => FANOUT_EVENTS - c);
  console.log(
    `fan-out of ${FANOUT_EVENTS} events to ${LISTENERS} listeners: posted in ${ms(fanout.posted)}, all delivered after ${ms(fanout.delivered)}; ` +
      `received ${fanout.counts.join('/')}, lost ${lost.reduce((a, b) => a + b, 0)}, out of order ${fanout.outOfOrder.reduce((a, b) => a + b, 0)}`,
  );
  console.log(`RSS after the load: ${(rssKiB(child.pid) / 1024).toFixed(1)} MiB`);
  await stop(child);

  const secretCost = await measureAuthOverhead();
  for (const [how, label] of [['http', 'over HTTP (keep-alive)'], ['inject', 'in process (Fastify inject)']]) {
    const checked = secretCost.checked[how];
    const unchecked = secretCost.unchecked[how];
    console.log(
      `GET ${'/local-api/captures/pending'} ${label}, ${checked.length} requests each, in turn: ` +
        `with the secret check p50 ${ms(p(checked, 0.5))} p99 ${ms(p(checked, 0.99))}; ` +
        `without p50 ${ms(p(unchecked, 0.5))} p99 ${ms(p(unchecked, 0.99))}; ` +
        `check's cost p50 ${ms(p(checked, 0.5) - p(unchecked, 0.5))} p99 ${ms(p(checked, 0.99) - p(unchecked, 0.99))}`,
    );
  }
  console.log(`load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  fs.rmSync(root, { recursive: true, force: true });
  if (lost.some((n) => n !== 0)) process.exit(1);
}

main().catch((error) => {
  console.error(error);
  fs.rmSync(root, { recursive: true, force: true });
  process.exit(1);
});
