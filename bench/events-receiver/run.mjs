// The event receiver under load: 5 tool credentials post 2,000 office events
// in total, each as fast as its answers come back (one connection each, the
// way an automation tool posts), to the built companion; one office event
// stream listens. Prints events lost and out of order per credential, the
// latency from the start of each accepted POST to its arrival on the stream
// (p50/p99; goal p99 ≤ 10 ms), the 429s the per-credential rate limit
// answered (the sender waits the Retry-After and sends the same event again),
// and the companion's RSS before and after.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, waitForPort } from '../lib/ports.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const appDir = path.join(repo, 'build', 'app');
const serverScript = path.join(appDir, 'companion', 'server.mjs');
const node = fs.existsSync(path.join(appDir, 'node')) ? path.join(appDir, 'node') : process.execPath;
const CREDENTIALS = 5;
const EVENTS = 2000;
const WORKERS = ['maya', 'alex', 'sam', 'lena', 'jordan'];

if (!fs.existsSync(serverScript)) {
  console.error(`${serverScript} is missing: run "make build" first.`);
  process.exit(1);
}
fs.mkdirSync(path.join(repo, 'build', 'test-tmp'), { recursive: true });
const root = fs.mkdtempSync(path.join(repo, 'build', 'test-tmp', 'bench-events-'));
const dataDir = path.join(root, 'data');

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value) => `${value.toFixed(2)} ms`;
const rssMiB = (pid) => {
  const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
  return (Number(line.replace(/\D+/g, '')) / 1024).toFixed(1);
};

function request(port, method, pathname, { headers = {}, body, agent } = {}) {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: '127.0.0.1',
        port,
        path: pathname,
        method,
        agent,
        headers: { ...headers, ...(payload === undefined ? {} : { 'content-type': 'application/json', 'content-length': Buffer.byteLength(payload) }) },
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8').on('data', (c) => (text += c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text ? JSON.parse(text) : null }));
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

const port = await freePort();
const eventsPort = await freePort();
const child = spawn(node, [serverScript], {
  env: {
    ...process.env,
    QUORVANE_COMPANION_PORT: String(port),
    QUORVANE_EVENTS_PORT: String(eventsPort),
    QUORVANE_DATA_DIR: dataDir,
    QUORVANE_WORKSPACE: root,
    QUORVANE_OFFICE_DIR: path.join(root, 'office'),
    QUORVANE_CLOUDFLARED_ENTRYPOINT: path.join(root, 'no-tunnel-client'),
    QUORVANE_LOG_LEVEL: 'warn',
  },
  stdio: ['ignore', 'ignore', 'inherit'],
});

try {
  await waitForPort(port);
  await waitForPort(eventsPort);
  const secret = { authorization: `Bearer ${fs.readFileSync(path.join(dataDir, 'local-api-token'), 'utf8').trim()}` };
  const credentials = [];
  for (let i = 0; i < CREDENTIALS; i++) {
    const created = await request(port, 'POST', '/local-api/integrations/connections', {
      headers: secret,
      body: { id: `tool-${i}`, name: `Tool ${i}`, workerIds: [WORKERS[i]] },
    });
    if (created.status !== 201) throw new Error(`credential: ${created.status} ${JSON.stringify(created.body)}`);
    credentials.push({ id: `tool-${i}`, worker: WORKERS[i], token: created.body.token });
  }
  const rssBefore = rssMiB(child.pid);
  const viaReceiver = await load(credentials, (c) => ({ port: eventsPort, path: '/events', headers: { authorization: `Bearer ${c.token}` } }));
  const rssAfter = rssMiB(child.pid);
  // The same load through the local API's entry (as Codex reports), on the same machine at the same time of day.
  const viaLocalApi = await load(credentials, () => ({ port, path: '/local-api/office-events', headers: secret }));

  for (const [label, r] of [['event receiver (POST /events, tool credentials)', viaReceiver], ['floor: POST /local-api/office-events, app secret', viaLocalApi]]) {
    console.log(`== ${label}`);
    console.log(`${CREDENTIALS} senders, ${r.accepted} of ${EVENTS} events accepted, one office event stream`);
    console.log(`lost ${r.accepted - r.received}   out of order ${r.outOfOrder}   duplicated ${r.duplicates}`);
    console.log(`POST → stream latency   p50 ${ms(r.p50)}   p99 ${ms(r.p99)}   max ${ms(r.max)}   (goal p99 ≤ 10 ms)`);
    console.log(`sending took ${(r.sendMs / 1000).toFixed(2)} s; 429 answers (rate limit, then resent): ${r.tooFast}`);
  }
  console.log(`companion RSS: ${rssBefore} MiB before, ${rssAfter} MiB after the receiver run; load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);

  async function load(senders, target) {
    // The office's listener: one event stream, parsed as it arrives.
    const sentAt = new Map();
    const latencies = [];
    const seen = new Map(senders.map((c) => [c.id, []]));
    let received = 0;
    let allReceived;
    const done = new Promise((resolve) => (allReceived = resolve));
    const listener = await new Promise((resolve, reject) => {
      const req = http.get({ host: '127.0.0.1', port, path: '/local-api/office-events', headers: secret }, (res) => {
        let buffer = '';
        res.setEncoding('utf8').on('data', (chunk) => {
          const now = performance.now();
          buffer += chunk;
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const frame = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            for (const line of frame.split('\n')) {
              if (!line.startsWith('data: ')) continue;
              const event = JSON.parse(line.slice(6));
              if (event.type !== 'tool.started' || !seen.has(event.runtime?.id)) continue;
              seen.get(event.runtime.id).push(event.seq);
              const began = sentAt.get(`${event.runtime.id}:${event.seq}`);
              if (began !== undefined) latencies.push(now - began);
              if (++received === EVENTS) allReceived();
            }
          }
        });
        resolve(req);
      });
      req.on('error', reject);
    });

    const perSender = EVENTS / senders.length;
    let tooFast = 0;
    let accepted = 0;
    const began = performance.now();
    await Promise.all(
      senders.map(async (sender) => {
        const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
        const { port: to, path: pathname, headers } = target(sender);
        for (let seq = 0; seq < perSender; seq++) {
          const event = { type: 'tool.started', workerId: sender.worker, runtime: { id: sender.id, name: 'bench' }, tool: 'http', activity: `step ${seq}`, seq };
          for (;;) {
            sentAt.set(`${sender.id}:${seq}`, performance.now());
            const answer = await request(to, 'POST', pathname, { headers, body: event, agent });
            if (answer.status === 202) break;
            if (answer.status !== 429) throw new Error(`post: ${answer.status} ${JSON.stringify(answer.body)}`);
            tooFast++;
            await new Promise((r) => setTimeout(r, Number(answer.headers['retry-after'] ?? 1) * 1000));
          }
          accepted++;
        }
        agent.destroy();
      }),
    );
    const sendMs = performance.now() - began;
    await Promise.race([done, new Promise((r) => setTimeout(r, 5000))]);
    listener.destroy();

    let outOfOrder = 0;
    for (const seqs of seen.values()) for (let i = 1; i < seqs.length; i++) if (seqs[i] < seqs[i - 1]) outOfOrder++;
    const duplicates = [...seen.values()].reduce((n, seqs) => n + (seqs.length - new Set(seqs).size), 0);
    return {
      accepted,
      received,
      outOfOrder,
      duplicates,
      tooFast,
      sendMs,
      p50: quantile(latencies, 0.5),
      p99: quantile(latencies, 0.99),
      max: Math.max(...latencies),
    };
  }
} finally {
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
  fs.rmSync(root, { recursive: true, force: true });
}
