#!/usr/bin/env node
// A stand-in for `codex app-server`: answers the handshake, then emits
// BENCH_EVENTS agent messages, each stamped with the wall-clock time it was
// written, BENCH_INTERVAL_MS apart, and completes the turn. Codex's own
// time is thus out of the relay measurement.
import readline from 'node:readline';

const total = Number(process.env.BENCH_EVENTS || 2000);
const interval = Number(process.env.BENCH_INTERVAL_MS || 1);
const now = () => performance.timeOrigin + performance.now();
const send = (message) => process.stdout.write(`${JSON.stringify(message)}\n`);
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function turn(threadId, turnId) {
  send({ method: 'turn/started', params: { threadId, turn: { id: turnId, status: 'inProgress' } } });
  for (let i = 0; i < total; i++) {
    await wait(interval);
    send({
      method: 'item/completed',
      params: { threadId, turnId, item: { type: 'agentMessage', id: `m${i}`, text: `t=${now().toFixed(3)} i=${i}` } },
    });
  }
  send({ method: 'turn/completed', params: { threadId, turn: { id: turnId, status: 'completed', error: null } } });
}

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const message = JSON.parse(line);
  if (message.method === 'initialize') send({ id: message.id, result: { userAgent: 'synthetic' } });
  else if (message.method === 'thread/start') send({ id: message.id, result: { thread: { id: 'thread-1' } } });
  else if (message.method === 'turn/start') {
    send({ id: message.id, result: { turn: { id: 'turn-1', status: 'inProgress' } } });
    void turn('thread-1', 'turn-1');
  } else if (message.id !== undefined) send({ id: message.id, result: {} });
});
