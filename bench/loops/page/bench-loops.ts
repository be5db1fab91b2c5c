// The office as the product composes it, with a full loop store: the loop
// engine's state changes timed, and the plan task's completion stamped so the
// lanes' arrival at the stand-in companion can be set against it.
import { DELIVERY_LOOP, HOLD_LOOP } from './seed';
import { AppController } from '../../../office/app/app-controller';
import { installCompanionAccess } from '../../../office/app/companion-access';

declare global {
  interface Window {
    loopsBench: {
      ready: boolean;
      /** Runs the delivery loop `rounds` times; resolves with the plan task's completion times (epoch ms). */
      deliveryRuns(rounds: number): Promise<number[]>;
      /** When the page called fetch for each execution request: title and epoch ms. */
      sent: { title: string; at: number }[];
      /**
       * Times `rounds` pause/resume pairs on a run whose task is held open: each
       * call is one state change (memory + LOOPS_CHANGED), each followed by the
       * write of both keys it schedules, timed on its own.
       */
      stateChanges(rounds: number): Promise<{ change: number[]; write: number[]; stored: number }>;
    };
  }
}

const root = document.getElementById('app')!;
const app = new AppController({ root, companion: installCompanionAccess() }).start();
// Justin's page shows the loops, so each change also asks the panel for a render.
app.bus.emit('WORKER_SELECTED', 'jordan');

const epochNow = () => performance.timeOrigin + performance.now();

// The adapter looks fetch up at call time, so this sees every execution request as it leaves the page.
const sent: { title: string; at: number }[] = [];
const pageFetch = globalThis.fetch;
globalThis.fetch = (input, init) => {
  if (String(input).endsWith('/local-api/executions') && typeof init?.body === 'string') {
    sent.push({ title: JSON.parse(init.body).title, at: epochNow() });
  }
  return pageFetch(input, init);
};
// Stamped as the scheduler announces the plan task done, before any listener
// (the loop engine among them) hears of it.
const planDone: number[] = [];
const emit = app.bus.emit.bind(app.bus) as (type: string, payload?: unknown) => void;
(app.bus as unknown as { emit: typeof emit }).emit = (type, payload) => {
  if (type === 'TASK_COMPLETED' && (payload as { title: string }).title.endsWith(': Plan work')) planDone.push(epochNow());
  emit(type, payload);
};

const until = async (check: () => boolean, ms = 60_000) => {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('bench: timed out waiting for the loop');
    await new Promise((r) => setTimeout(r, 20));
  }
};
const allIdle = () => app.workers.getAll().every((c) => c.record.status === 'idle');

window.loopsBench = {
  ready: true,
  sent,
  async deliveryRuns(rounds) {
    for (let i = 0; i < rounds; i++) {
      await until(allIdle);
      app.loops.run(DELIVERY_LOOP);
      await until(() => app.loops.getExecution(DELIVERY_LOOP)?.status === 'completed');
    }
    await until(allIdle);
    return planDone.slice(-rounds);
  },
  async stateChanges(rounds) {
    app.loops.run(HOLD_LOOP);
    await until(() => Boolean(app.loops.getExecution(HOLD_LOOP)?.state.activeTaskId));
    app.loops.flush();
    const change: number[] = [];
    const write: number[] = [];
    const timed = (into: number[], act: () => void) => {
      const start = performance.now();
      act();
      into.push(performance.now() - start);
    };
    for (let i = 0; i < rounds; i++) {
      for (const act of [() => app.loops.pause(HOLD_LOOP), () => app.loops.resume(HOLD_LOOP)]) {
        timed(change, act);
        timed(write, () => app.loops.flush());
      }
    }
    return { change, write, stored: app.loops.getExecutions().length };
  },
};
