// Loop figures in headless Chromium against a stand-in companion that answers
// execution requests at once (the held loop's request stays open):
// - median cost of one engine state change with 24 definitions and 1,000 stored
//   runs: the change itself (memory + LOOPS_CHANGED), the write it schedules, and the two together — goal ≤ 2 ms;
// - time from the plan task's completion to the fourth lane's execution request
//   reaching the companion — goal ≤ 50 ms — and how much of it passes before
//   the page sends that request.
import { join, resolve } from 'node:path';
import { launchChromium, median, serveOffice } from '../lib/office-page.mjs';

const here = resolve(new URL('.', import.meta.url).pathname);
const dist = join(here, 'dist');
const ROUNDS = Number(process.env.LOOPS_BENCH_ROUNDS ?? 200);
const DELIVERY_RUNS = Number(process.env.LOOPS_BENCH_DELIVERIES ?? 8);

/** Every execution request as it arrived: its title and the epoch time in ms. */
const arrivals = [];
const held = [];

/** The stand-in companion's executions route: answers at once, except the held loop's request. */
function answerExecution(req, res, path) {
  if (path !== '/local-api/executions' || req.method !== 'POST') return false;
  const at = performance.timeOrigin + performance.now();
  let body = '';
  req.on('data', (chunk) => (body += chunk));
  req.on('end', () => {
    const request = JSON.parse(body);
    arrivals.push({ title: request.title, at });
    res.writeHead(200, { 'content-type': 'application/x-ndjson' });
    const line = (event) => `${JSON.stringify({ executionId: request.executionId, ...event })}\n`;
    res.write(line({ type: 'started', message: 'started' }));
    if (request.title.includes('Held work')) {
      held.push(res);
      return;
    }
    res.end(line({ type: 'result', message: `Done: ${request.title}` }) + line({ type: 'completed', message: 'completed' }));
  });
  return true;
}

const server = await serveOffice(dist, answerExecution);

const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.loopsBench?.ready, undefined, { timeout: 120_000 });

  const planTimes = await page.evaluate((n) => window.loopsBench.deliveryRuns(n), DELIVERY_RUNS);
  const sent = await page.evaluate(() => window.loopsBench.sent);
  const fourthAfter = (list, done) => {
    const after = list.filter((a) => a.at >= done && / lane$/.test(a.title)).slice(0, 4);
    return after.length === 4 ? after[3].at - done : NaN;
  };
  const measured = planTimes.map((done) => fourthAfter(arrivals, done)).filter(Number.isFinite);
  const leftPage = planTimes.map((done) => fourthAfter(sent, done)).filter(Number.isFinite);
  console.log(
    `plan task completed → fourth lane's execution request at the companion: median ${median(measured).toFixed(2)} ms over ${measured.length} runs (min ${Math.min(...measured).toFixed(2)}, max ${Math.max(...measured).toFixed(2)}; goal ≤ 50 ms)`,
  );
  console.log(`  of which until the page sent it (fetch called): median ${median(leftPage).toFixed(2)} ms (min ${Math.min(...leftPage).toFixed(2)}, max ${Math.max(...leftPage).toFixed(2)})`);

  const { change, write, stored } = await page.evaluate((n) => window.loopsBench.stateChanges(n), ROUNDS);
  // Runs still going and finished runs are stored under two keys (older stores held both under the first).
  const size = await page.evaluate(() =>
    ['quorvane.loop-executions', 'quorvane.loop-executions-finished'].reduce((sum, key) => sum + (localStorage.getItem(key)?.length ?? 0), 0),
  );
  const total = change.map((c, i) => c + write[i]);
  console.log(`loop store: 24 definitions and ${stored} runs (${(size / 1024).toFixed(0)} K characters of runs); ${change.length} state changes (pause and resume in turn)`);
  console.log(`  state change (memory + LOOPS_CHANGED, write scheduled): median ${median(change).toFixed(3)} ms (max ${Math.max(...change).toFixed(2)})`);
  console.log(`  writing the keys it changed: median ${median(write).toFixed(2)} ms (max ${Math.max(...write).toFixed(2)}); written once per burst of changes`);
  console.log(`  change + write: median ${median(total).toFixed(2)} ms (goal ≤ 2 ms)`);
  if (errors.length) console.log(`page errors: ${errors.join(' | ')}`);
} finally {
  for (const res of held) res.end();
  await browser.close();
  server.close();
}
