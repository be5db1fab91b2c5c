// Office command plans: apply-plan latency over HTTP with 200 workers stored,
// what the view's poll costs when nothing changed, and the CPU the session
// mirror takes while 50 Codex sessions append. Bundled and run by run.mjs;
// prints its figures as JSON.
import fs from 'node:fs';
import path from 'node:path';
import { ROUTES } from '@tellaro/protocol/paths';
import { buildApp } from '../../companion/src/app.ts';
import { openDatabase } from '../../companion/src/db/database.ts';
import { ensureTokenFile } from '../../companion/src/local-api-token.ts';
import { OfficeEventHub } from '../../companion/src/office-events/hub.ts';
import { SessionMirror } from '../../companion/src/session-mirror/session-mirror.ts';
import { ManagedStateSync } from '../../office/core/managed-office/managed-state-sync.ts';

const [root] = process.argv.slice(2);
const now = () => performance.now();
const quantile = (values: number[], q: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];
const summary = (values: number[]) => ({ p50: quantile(values, 0.5), p99: quantile(values, 0.99), n: values.length });

async function applyPlanLatency() {
  const dataDir = path.join(root, 'data');
  const officeDir = path.join(root, 'office');
  fs.mkdirSync(officeDir, { recursive: true });
  const db = openDatabase(dataDir);
  const token = ensureTokenFile(dataDir);
  const built = buildApp({
    config: { port: 0, dataDir, workspace: root, codexEntrypoint: 'codex', cloudflaredEntrypoint: 'cloudflared', officeDir, modelRetryLimitMs: 60_000, turnStallMs: 600_000, localApiToken: token },
    db,
    logger: false,
  });
  await built.app.listen({ host: '127.0.0.1', port: 0 });
  const url = `http://127.0.0.1:${built.port()}${ROUTES.officeCommands}`;
  const post = (commands: unknown[]) =>
    fetch(url, { method: 'POST', headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' }, body: JSON.stringify({ source: 'bench', commands }) });
  for (let batch = 0; batch < 10; batch++) {
    const commands = Array.from({ length: 20 }, (_, i) => ({ action: 'worker.create', parameters: { id: `w-${batch}-${i}`, name: `Worker ${batch}.${i}`, role: 'developer' } }));
    if ((await post(commands)).status !== 200) throw new Error('seeding failed');
  }
  const latencies: number[] = [];
  for (let round = 0; round < 220; round++) {
    const commands = [];
    for (let i = 0; i < 5; i++) {
      const station = `s-${round}-${i}`;
      const worker = `n-${round}-${i}`;
      commands.push({ action: 'workstation.create', parameters: { id: station, name: `Desk ${round}.${i}`, type: 'research' } });
      commands.push({ action: 'worker.create', parameters: { id: worker, name: `New ${round}.${i}`, role: 'researcher' } });
      commands.push({ action: 'worker.assign', parameters: { workerId: worker, workstationId: station } });
      commands.push({ action: 'worker.update', parameters: { id: `w-${round % 10}-${i}`, aliases: [`a${round}`] } });
    }
    const began = now();
    const response = await post(commands);
    await response.text();
    if (response.status !== 200) throw new Error(`plan refused: ${response.status}`);
    if (round >= 20) latencies.push(now() - began);
    // Undone, untimed, so every plan meets the same 200 stored workers.
    const undo = await fetch(`http://127.0.0.1:${built.port()}${ROUTES.officeCommandsUndo}`, {
      method: 'POST',
      headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
      body: '{}',
    });
    if (undo.status !== 200) throw new Error(`undo refused: ${undo.status}`);
  }
  const workers = built.managedOffice.state().workers.length;
  await built.app.close();
  db.close();
  return { ...summary(latencies), workersStoredAtEnd: workers };
}

async function unchangedSyncCost() {
  let rendered = 0;
  const stub = {} as never;
  const notModified = { ok: false, json: async () => ({}) };
  const unchanged = { ok: true, etag: '"x"', json: async () => ({ revision: 1, runtimes: [] }) };
  let answer: typeof notModified | typeof unchanged = unchanged;
  const sync = new ManagedStateSync({
    load: async () => answer,
    workers: stub,
    lanes: stub,
    workstations: stub,
    settings: stub,
    bus: { emit: () => {} } as never,
    onWorkstationCreated: () => {},
    refresh: () => rendered++,
  });
  sync.officeCommandRevision = 1;
  const measure = async () => {
    const times: number[] = [];
    for (let i = 0; i < 20_000; i++) {
      const began = now();
      await sync.sync();
      if (i >= 2000) times.push(now() - began);
    }
    return summary(times);
  };
  const sameRevision = await measure();
  answer = notModified;
  const notModifiedAnswer = await measure();
  return { sameRevision, notModified: notModifiedAnswer, renders: rendered };
}

async function mirrorCpu() {
  const codexHome = path.join(root, 'codex-home');
  const day = new Date();
  const pad = (n: number) => String(n).padStart(2, '0');
  const folder = path.join(codexHome, 'sessions', String(day.getFullYear()), pad(day.getMonth() + 1), pad(day.getDate()));
  fs.mkdirSync(folder, { recursive: true });
  const db = openDatabase(path.join(root, 'mirror-data'));
  const hub = new OfficeEventHub();
  const { ManagedOffice } = await import('../../companion/src/office-commands/managed-office.ts');
  const office = new ManagedOffice({ db });
  const mirror = new SessionMirror({ codexHome, hub, db, office, intervalMs: 1000 });
  const files = Array.from({ length: 50 }, (_, i) => path.join(folder, `rollout-bench-${i}.jsonl`));
  const line = (type: string, payload: unknown) => `${JSON.stringify({ timestamp: new Date().toISOString(), type, payload })}\n`;
  files.forEach((file, i) => fs.writeFileSync(file, line('session_meta', { id: `bench-${i}`, cwd: root })));
  let pollMs = 0;
  let polls = 0;
  const poll = mirror.poll.bind(mirror);
  mirror.poll = () => {
    const began = now();
    poll();
    pollMs += now() - began;
    polls++;
  };
  mirror.start();
  // Each session writes a turn start, then a tool call and a token count every 200 ms.
  files.forEach((file) => fs.appendFileSync(file, line('event_msg', { type: 'task_started' }) + line('event_msg', { type: 'user_message', message: 'Benchmark task' })));
  let appended = 0;
  const writer = setInterval(() => {
    for (const file of files) {
      fs.appendFileSync(
        file,
        line('response_item', { type: 'function_call', name: 'exec_command', arguments: JSON.stringify({ cmd: 'ls -la' }), call_id: 'c' }) +
          line('event_msg', { type: 'token_count', info: { total: 1 } }),
      );
      appended += 2;
    }
  }, 200);
  const seconds = 15;
  const cpuBefore = process.cpuUsage();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  clearInterval(writer);
  mirror.stop();
  const cpu = process.cpuUsage(cpuBefore);
  db.close();
  return {
    sessions: files.length,
    seconds,
    linesAppended: appended,
    polls,
    mirrorMsPerSecond: pollMs / seconds,
    mirrorShareOfOneCore: pollMs / (seconds * 1000),
    processCpuMsPerSecondIncludingWriter: (cpu.user + cpu.system) / 1000 / seconds,
  };
}

const result = { applyPlan: await applyPlanLatency(), viewSyncUnchanged: await unchangedSyncCost(), sessionMirror: await mirrorCpu() };
console.log(JSON.stringify(result, null, 2));
