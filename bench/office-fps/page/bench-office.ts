// The product's office, composed by the same controller, with bench-only
// knobs in the query string: `glow=off` removes every glow layer from the
// scene, `tags=off` removes the figure tags, `select=<workerId>` selects a
// worker as a figure pick would, `resolution=full` keeps the office at full
// resolution whatever its frame rate (no adaptive resolution), `animate=on`
// walks a worker to and fro and orbits the camera (the office then draws
// because its picture changes, not because the bench holds it), `idle=on`
// leaves the office alone from the start (nothing happening).
import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import { EngineStore } from '@babylonjs/core/Engines/engineStore';
import { pictureChanged } from '../../../office/world/picture-changes';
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

const animated = params.get('animate') === 'on';
const idle = params.get('idle') === 'on';
let paused = false;
let stopWalk = () => {};

/**
 * The office draws on demand; the bench makes it draw every frame, as a
 * changing picture would: held still, or (animated) with a worker walking to
 * and fro and the camera orbiting, which ask for their frames themselves.
 */
let release: (() => void) | undefined = animated || idle ? undefined : app.renderLoop.hold();

if (animated) {
  const walker = app.workers.getAll()[0];
  const where = () => {
    const { x, y, z } = walker.figure.root.position;
    return { x, y, z };
  };
  const home = where();
  const away = { x: home.x + 4, y: home.y, z: home.z + 2 };
  const walk = async (): Promise<void> => {
    for (let there = true; ; there = !there) {
      while (paused) await new Promise((resume) => setTimeout(resume, 50));
      await walker.moveTo(there ? away : home);
    }
  };
  void walk();
  // A paused page stops its walk where the figure stands, so it asks for no more frames.
  stopWalk = () => void walker.movement.moveTo(where());
  const ORBIT_RADIANS_PER_MS = (2 * Math.PI) / 20_000;
  app.scene.onBeforeRenderObservable.add(() => {
    if (paused) return;
    app.camera.alpha += ORBIT_RADIANS_PER_MS * app.engine.getDeltaTime();
    pictureChanged(app.scene);
  });
}

/**
 * Stops every engine on the page (the office and any preview), keeping their
 * loops to restart: a page waiting its turn must draw nothing, also where it
 * would go on by itself (an open studio draws every frame).
 */
function pauseAll(): void {
  paused = true;
  stopWalk();
  release?.();
  release = undefined;
  pausedLoops = EngineStore.Instances.map((engine) => [engine, [...(engine as unknown as LoopHolder)._activeRenderLoops]]);
  for (const engine of EngineStore.Instances) engine.stopRenderLoop();
}

function resumeAll(): void {
  paused = false;
  for (const [engine, loops] of pausedLoops) for (const loop of loops) engine.runRenderLoop(loop);
  pausedLoops = [];
  if (animated) pictureChanged(app.scene);
  else release ??= app.renderLoop.hold();
}

const controls: BenchControls & { framesDrawn(): number } = {
  measure,
  framesDrawn: () => app.renderLoop.framesDrawn(),
  level: () => app.engine.getHardwareScalingLevel(),
  pause: pauseAll,
  resume: () => {
    // The panel may have built its preview since; it must not glow either.
    if (withoutGlow) removeGlowLayers();
    resumeAll();
  },
};
(window as unknown as BenchWindow).officeBench = Object.assign(result, controls);
// For looking into the office from the bench's scripts (profiling by hand).
(window as unknown as { officeApp: typeof app }).officeApp = app;
