// The office as the product composes it, with a busy store, and the worker panel
// measured: render time, renders during a burst of progress events, and the
// WebGL contexts alive meanwhile.
import { createdContexts, liveContexts } from './context-probe';
import './seed';
import { AppController } from '../../../office/app/app-controller';
import { installCompanionAccess } from '../../../office/app/companion-access';

declare global {
  interface Window {
    panelBench: {
      ready: boolean;
      renderTimes(rounds: number): number[];
      burst(events: number, ms: number): Promise<BurstResult>;
      contexts(): { live: number; created: number };
      switchWorkers(ids: string[]): Promise<{ maxLive: number; created: number }>;
    };
  }
}

interface BurstResult {
  events: number;
  renders: number;
  frames: number;
  elapsedMs: number;
  maxLiveContexts: number;
}

const root = document.getElementById('app')!;
const app = new AppController({ root, companion: installCompanionAccess() }).start();
const panel = app.panel;

app.bus.emit('WORKER_SELECTED', 'alex');

window.panelBench = {
  ready: true,
  renderTimes(rounds) {
    const times: number[] = [];
    for (let i = 0; i < rounds; i++) {
      const start = performance.now();
      panel.renderWorker();
      times.push(performance.now() - start);
    }
    return times;
  },
  burst(events, ms) {
    return new Promise((done) => {
      const rendersBefore = panel.renders.renders;
      let frames = 0;
      let maxLive = liveContexts();
      let sent = 0;
      let running = true;
      const start = performance.now();
      const frame = () => {
        frames++;
        maxLive = Math.max(maxLive, liveContexts());
        if (running) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      const timer = setInterval(() => {
        app.bus.emit('TOOL_EXECUTION_PROGRESS', {
          workerId: 'alex',
          toolId: 'codex-local',
          executionId: 'bench',
          message: `Progress ${sent}`,
        });
        app.workers.getById('alex')!.logActivity(`Progress ${sent}`);
        maxLive = Math.max(maxLive, liveContexts());
        if (++sent >= events) {
          clearInterval(timer);
          // Let the frame after the last event render too.
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              running = false;
              done({
                events: sent,
                renders: panel.renders.renders - rendersBefore,
                frames,
                elapsedMs: performance.now() - start,
                maxLiveContexts: maxLive,
              });
            }),
          );
        }
      }, ms / events);
    });
  },
  contexts: () => ({ live: liveContexts(), created: createdContexts() }),
  /** Selects each worker in turn, a frame apart; each selection replaces the preview. */
  async switchWorkers(ids) {
    let maxLive = liveContexts();
    for (const id of ids) {
      app.bus.emit('WORKER_SELECTED', id);
      maxLive = Math.max(maxLive, liveContexts());
      await new Promise((r) => requestAnimationFrame(r));
    }
    return { maxLive, created: createdContexts() };
  },
};
