// The companion's own share of the relay: from the moment a runtime line is
// read to the moment its NDJSON line is written, measured inside one process
// so the scheduling of other processes stays out of the figure. Bundled and
// run by run.mjs.
import fs from 'node:fs';
import { Execution } from '../../companion/src/executions/execution.ts';

const [syntheticRuntime, workspace] = process.argv.slice(2);
const now = () => performance.now();
const sink = fs.createWriteStream('/dev/null');
const readAt = new Map<string, number>();
const latencies: number[] = [];

const execution = new Execution({
  plan: {
    id: 'bench',
    title: 'Relay benchmark',
    prompt: 'bench',
    workspace,
    sandbox: 'read-only',
    entrypoint: syntheticRuntime,
    env: process.env,
    modelRetryLimitMs: 60_000,
  },
  emit: (event) => {
    sink.write(`${JSON.stringify(event)}\n`);
    if (event.type !== 'progress') return;
    const started = readAt.get(event.message);
    if (started !== undefined) latencies.push(now() - started);
  },
});
const running = execution.run();
// Ahead of the execution's own listener: the moment the parsed line is handed out.
(execution as any).client.prependListener('notification', (notification: any) => {
  if (notification.method === 'item/completed') readAt.set(notification.params.item.text, now());
});
const outcome = await running;
process.stdout.write(JSON.stringify({ status: outcome.status, latencies }));
