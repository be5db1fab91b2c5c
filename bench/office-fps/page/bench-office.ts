// The product's office, composed by the same controller, with bench-only
// knobs in the query string: `glow=off` removes every glow layer from the
// scene, `tags=off` removes the figure tags, `select=<workerId>` selects a
// worker as a figure pick would, `resolution=full` keeps the office at full
// resolution whatever its frame rate (no adaptive resolution).
import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import { EngineStore } from '@babylonjs/core/Engines/engineStore';
import { AppController } from '../../../office/app/app-controller';
import { installCompanionAccess } from '../../../office/app/companion-access';
import type { BenchControls, BenchWindow } from './bench-controls';

const params = new URLSearchParams(location.search);
const root = document.getElementById('app')!;
export const app = new AppController({ root, companion: installCompanionAccess() }).start();

const result: Pick<BenchControls, 'firstFrameMs'> = {};
app.scene.onAfterRenderObservable.addOnce(() => {
  result.firstFrameMs = performance.now();
});

const selected = params.get('select');
if (selected) {
  app.workers.select(selected);
  app.bus.emit('WORKER_SELECTED', selected);
}

if (params.get('tags') === 'off') app.tags.dispose();

if (params.get('resolution') === 'full') {
  app.resolution.dispose();
  app.engine.setHardwareScalingLevel(1);
}

const withoutGlow = params.get('glow') === 'off';

/** Removes every glow layer of every scene on the page: the office's and the panel preview's. */
function removeGlowLayers(): void {
  for (const engine of EngineStore.Instances) {
    for (const scene of engine.scenes) for (const layer of [...scene.effectLayers]) layer.dispose();
  }
}
if (withoutGlow) removeGlowLayers();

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

type RenderLoop = () => void;
type LoopHolder = { _activeRenderLoops: RenderLoop[] };
let pausedLoops: [AbstractEngine, RenderLoop[]][] = [];

/** Stops every engine on the page (the office and any panel preview), keeping their loops to restart. */
function pauseAll(): void {
  pausedLoops = EngineStore.Instances.map((engine) => [engine, [...(engine as unknown as LoopHolder)._activeRenderLoops]]);
  for (const engine of EngineStore.Instances) engine.stopRenderLoop();
}

function resumeAll(): void {
  for (const [engine, loops] of pausedLoops) for (const loop of loops) engine.runRenderLoop(loop);
  pausedLoops = [];
}

const controls: BenchControls = {
  measure,
  level: () => app.engine.getHardwareScalingLevel(),
  pause: pauseAll,
  resume: () => {
    // The panel may have built its preview since; it must not glow either.
    if (withoutGlow) removeGlowLayers();
    resumeAll();
  },
};
(window as unknown as BenchWindow).officeBench = Object.assign(result, controls);
