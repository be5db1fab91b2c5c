// GET /local-api/campaigns/state of a companion holding 200 campaigns, 2,000
// operations and 2,000 milestones: latency of a full answer (the first after
// a change, and a repeat without a tag), answer size, and the 304 an
// unchanged poll gets; then the same for the milestone timeline's own route
// (GET /local-api/campaigns/milestones) and a worker's campaign work history
// (GET /local-api/campaigns/operations?workerId=…) where the build has them. Prints its
// figures; the machine is shared, so a bare 304 of a tiny route is measured
// beside them as the floor.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { freePort, waitForPort } from '../lib/ports.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
// BENCH_APP_DIR names another built application folder (an older build, to compare side by side).
const appDir = process.env.BENCH_APP_DIR ? path.resolve(process.env.BENCH_APP_DIR) : path.join(repo, 'build', 'app');
const serverScript = path.join(appDir, 'companion', 'server.mjs');
const node = fs.existsSync(path.join(appDir, 'node')) ? path.join(appDir, 'node') : process.execPath;
const CAMPAIGNS = 200;
const OPERATIONS_PER_CAMPAIGN = 10;
const MILESTONES = 2000;
/** Result and milestone text: a few paragraphs as a worker writes them, and a short summary. */
const RESULT_SIZES = [1200, 200];
const REQUESTS = 400;
const WARM_UP = 40;

if (!fs.existsSync(serverScript)) {
  console.error(`${serverScript} is missing: run "make build" first.`);
  process.exit(1);
}
fs.mkdirSync(path.join(repo, 'build', 'test-tmp'), { recursive: true });
let root = '';
let dataDir = '';
let project = '';

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value) => `${value.toFixed(2)} ms`;

async function startCompanion() {
  const port = await freePort();
  const child = spawn(node, [serverScript], {
    env: {
      ...process.env,
      QUORVANE_COMPANION_PORT: String(port),
      QUORVANE_EVENTS_PORT: '0',
      QUORVANE_DATA_DIR: dataDir,
      QUORVANE_WORKSPACE: project,
      QUORVANE_OFFICE_DIR: path.join(root, 'office'),
      QUORVANE_LOG_LEVEL: 'warn',
    },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  await waitForPort(port);
  const token = fs.readFileSync(path.join(dataDir, 'local-api-token'), 'utf8').trim();
  return { child, port, headers: { authorization: `Bearer ${token}` } };
}

async function stop(child) {
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}

const words = 'the launch plan covers channels audience timing budget copy visuals and measurement for each week'.split(' ');
const text = (chars, seed) => {
  let out = '';
  for (let i = seed; out.length < chars; i++) out += `${words[i % words.length]}${i % 17 === 0 ? '.\n' : ' '}`;
  return out.slice(0, chars);
};

/** Fills the database the companion created, as 200 finished and running campaigns would. */
function seed(RESULT_CHARS) {
  const require = createRequire(path.join(appDir, 'companion', 'server.mjs'));
  const Database = require('better-sqlite3');
  const db = new Database(path.join(dataDir, 'companion.db'));
  const statuses = ['completed', 'completed', 'completed', 'awaiting_approval', 'drafted', 'rejected', 'failed', 'ready', 'completed', 'completed'];
  const operationIds = [];
  db.transaction(() => {
    const campaign = db.prepare(
      `INSERT INTO campaigns (id, campaign_type, title, objective, status, mode, allow_external_delivery, workspace_path, created_at, completed_at)
       VALUES (?, 'marketing', ?, ?, ?, 'approval', 0, ?, ?, ?)`,
    );
    const operation = db.prepare(
      `INSERT INTO campaign_operations (id, campaign_id, worker_id, title, type, stage, status, result, error, artifact_path, created_at, updated_at)
       VALUES (?, ?, ?, ?, 'social_posts', ?, ?, ?, ?, ?, ?, ?)`,
    );
    const workers = ['maya', 'sam', 'lena', 'jordan', 'alex'];
    for (let c = 0; c < CAMPAIGNS; c++) {
      const id = randomUUID();
      const at = new Date(Date.UTC(2026, 0, 1) + c * 3_600_000).toISOString();
      const active = c === CAMPAIGNS - 1;
      campaign.run(id, `Campaign ${c + 1}`, text(300, c), active ? 'active' : 'completed', project, at, active ? null : at);
      for (let o = 0; o < OPERATIONS_PER_CAMPAIGN; o++) {
        const opId = randomUUID();
        operationIds.push({ opId, campaignId: id, at });
        const status = statuses[o];
        const hasResult = status !== 'ready' && status !== 'failed';
        operation.run(
          opId, id, workers[o % workers.length], `Operation ${o + 1} of campaign ${c + 1}`, Math.floor(o / 3), status,
          hasResult ? text(RESULT_CHARS, c * 10 + o) : null,
          status === 'failed' ? 'Interrupted by a restart of the companion; regenerate to run it again.' : null,
          hasResult ? path.join(project, 'quorvane-output', `campaign-${c + 1}`, `${o + 1}-social_posts.md`) : null,
          at, at,
        );
      }
    }
    const milestone = db.prepare(
      `INSERT INTO milestones (id, campaign_id, operation_id, title, type, source, content, artifact_path, workspace_path, created_at)
       VALUES (?, ?, ?, ?, 'social_posts', 'quorvane', ?, ?, ?, ?)`,
    );
    for (let m = 0; m < MILESTONES; m++) {
      const { opId, campaignId, at } = operationIds[m % operationIds.length];
      milestone.run(randomUUID(), campaignId, opId, `Milestone ${m + 1}`, text(RESULT_CHARS, m), path.join(project, 'quorvane-output', `${m}.md`), project, at);
    }
    db.prepare('UPDATE campaign_state_version SET version = version + 1 WHERE id = 1').run();
  })();
  db.close();
}

const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

function get(port, pathname, headers) {
  const began = performance.now();
  return new Promise((resolve, reject) => {
    const request = http.get({ host: '127.0.0.1', port, path: pathname, headers, agent }, (response) => {
      let bytes = 0;
      response.on('data', (chunk) => (bytes += chunk.length));
      response.on('end', () => resolve({ status: response.statusCode, etag: response.headers.etag, bytes, ms: performance.now() - began }));
    });
    request.on('error', reject);
  });
}

async function series(label, count, request, expectStatus) {
  const times = [];
  let last;
  for (let i = 0; i < count + WARM_UP; i++) {
    last = await request(i);
    if (last.status !== expectStatus) throw new Error(`${label}: status ${last.status}, expected ${expectStatus}`);
    if (i >= WARM_UP) times.push(last.ms);
  }
  return { label, p50: quantile(times, 0.5), p99: quantile(times, 0.99), bytes: last.bytes };
}

async function measure(RESULT_CHARS) {
  root = fs.mkdtempSync(path.join(repo, 'build', 'test-tmp', 'bench-campaigns-'));
  dataDir = path.join(root, 'data');
  project = path.join(root, 'project');
  fs.mkdirSync(project, { recursive: true });
  try {
  // The first start creates and migrates the database; the seed goes in while it is stopped.
  await stop((await startCompanion()).child);
  seed(RESULT_CHARS);
  const companion = await startCompanion();
  const state = '/local-api/campaigns/state';
  const first = await get(companion.port, state, companion.headers);
  const sizes = JSON.parse(
    await new Promise((resolve) =>
      http.get({ host: '127.0.0.1', port: companion.port, path: state, headers: companion.headers }, (response) => {
        let body = '';
        response.setEncoding('utf8').on('data', (chunk) => (body += chunk)).on('end', () => resolve(body));
      }),
    ),
  );
  const results = [];
  results.push(await series('full answer, repeated without a tag', REQUESTS, () => get(companion.port, state, companion.headers), 200));
  // An edit between polls: each GET after it builds a new answer.
  const operationId = sizes.operations.find((o) => o.status === 'awaiting_approval').id;
  const edit = (i) =>
    new Promise((resolve, reject) => {
      const body = JSON.stringify({ content: `Edited ${i}` });
      const request = http.request(
        { host: '127.0.0.1', port: companion.port, path: `/local-api/campaign-operations/${operationId}/edit`, method: 'POST', agent, headers: { ...companion.headers, 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) } },
        (response) => response.resume().on('end', resolve),
      );
      request.on('error', reject);
      request.end(body);
    });
  results.push(
    await series('full answer after a change', REQUESTS / 2, async (i) => {
      await edit(i);
      return get(companion.port, state, companion.headers);
    }, 200),
  );
  const tag = (await get(companion.port, state, companion.headers)).etag;
  results.push(await series('unchanged poll (If-None-Match → 304)', REQUESTS, () => get(companion.port, state, { ...companion.headers, 'if-none-match': tag }), 304));
  // A worker's campaign work history (where the build has the route): read when the Work view opens.
  const history = '/local-api/campaigns/operations?workerId=maya';
  const historyFirst = await get(companion.port, history, companion.headers);
  if (historyFirst.status === 200) {
    results.push(await series('work history of a worker (100 of its 400)', REQUESTS / 2, () => get(companion.port, history, companion.headers), 200));
  }
  const timeline = '/local-api/campaigns/milestones';
  const timelineFirst = await get(companion.port, timeline, companion.headers);
  if (timelineFirst.status === 200) {
    results.push(await series('timeline: full answer, repeated without a tag', REQUESTS, () => get(companion.port, timeline, companion.headers), 200));
    // Campaign work goes on while the Milestones tab polls: its tag stays good.
    results.push(
      await series('timeline: poll after a campaign change (304)', REQUESTS / 2, async (i) => {
        await edit(i);
        return get(companion.port, timeline, { ...companion.headers, 'if-none-match': timelineFirst.etag });
      }, 304),
    );
  }
  results.push(await series('floor: start-up notices (tiny 200)', REQUESTS, () => get(companion.port, '/local-api/notices', companion.headers), 200));
  await stop(companion.child);

  const milestones = sizes.milestoneCount ?? sizes.milestones.length;
  console.log(
    `stored: ${CAMPAIGNS} campaigns, ${CAMPAIGNS * OPERATIONS_PER_CAMPAIGN} operations, ${MILESTONES} milestones (results of ${RESULT_CHARS} characters); ` +
      `the state answer lists ${sizes.campaigns.length} campaigns, ${sizes.operations.length} operations, ${milestones} milestones`,
  );
  console.log(`answer size: ${(first.bytes / 1024 / 1024).toFixed(2)} MiB (${first.bytes} bytes)`);
  if (timelineFirst.status === 200) console.log(`timeline answer size: ${(timelineFirst.bytes / 1024 / 1024).toFixed(2)} MiB (${timelineFirst.bytes} bytes)`);
  for (const r of results) console.log(`${r.label.padEnd(42)} p50 ${ms(r.p50).padStart(10)}   p99 ${ms(r.p99).padStart(10)}   ${r.bytes} bytes`);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}

for (const size of RESULT_SIZES) await measure(size);
