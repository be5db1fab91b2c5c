// The product's office, composed by the same controller, with two bench-only
// knobs in the query string: `glow=off` removes every glow layer from the
// scene, `select=<workerId>` selects a worker as a figure pick would.
import { AppController } from '../../../office/core/app-controller';

interface BenchResult {
  firstFrameMs?: number;
  fps?: number;
}

interface BenchControls {
  measure(ms: number, minFrames?: number): Promise<number>;
  /** Stops drawing, so a page waiting its turn takes no machine time from the one measured. */
  pause(): void;
  resume(): void;
}

declare global {
  interface Window {
    officeBench: BenchResult & BenchControls;
  }
}

const params = new URLSearchParams(location.search);
const root = document.getElementById('app')!;
const app = new AppController(root).start();

const result: BenchResult = {};
app.scene.onAfterRenderObservable.addOnce(() => {
  result.firstFrameMs = performance.now();
});

const selected = params.get('select');
if (selected) {
  app.workers.select(selected);
  app.bus.emit('WORKER_SELECTED', selected);
}

if (params.get('glow') === 'off') {
  for (const layer of [...app.scene.effectLayers]) layer.dispose();
}

/**
 * Frames rendered per second, counted over at least `ms` milliseconds and at
 * least `minFrames` frames, so a slow moment cannot leave a window empty.
 */
function measure(ms: number, minFrames = 10): Promise<number> {
  return new Promise((done) => {
    let frames = 0;
    const start = performance.now();
    const count = () => {
      frames++;
      const elapsed = performance.now() - start;
      if (elapsed >= ms && frames >= minFrames) {
        app.scene.onAfterRenderObservable.removeCallback(count);
        done((frames * 1000) / elapsed);
      }
    };
    app.scene.onAfterRenderObservable.add(count);
  });
}

const controls: BenchControls = {
  measure,
  pause: () => app.engine.stopRenderLoop(),
  resume: () => app.engine.runRenderLoop(() => app.scene.render()),
};
window.officeBench = Object.assign(result, controls);
