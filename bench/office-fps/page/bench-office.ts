// The product's office, composed by the same controller, with bench-only
// knobs in the query string: `glow=off` removes every glow layer from the
// scene, `tags=off` removes the figure tags, `select=<workerId>` selects a
// worker as a figure pick would, `resolution=full` keeps the office at full
// resolution whatever its frame rate (no adaptive resolution), `animate=on`
// walks a worker to and fro and orbits the camera (the office then draws
// because its picture changes, not because the bench holds it), `idle=on`
// leaves the office alone from the start (nothing happening). For the
// profile: `meshes=none` draws no mesh, `meshes=only:<group>` only one group
// and `meshes=without:<group>` all but one (groups: floor, walls, desks,
// workers); `msaa=off` (engine-knobs.ts) draws without multisampling.
import './engine-knobs';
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

/** The office's meshes by what they are, for the profile's `meshes` knob; desks are the rest. */
const MESH_GROUPS: Record<string, RegExp> = { floor: /^floor$/, walls: /^(back-wall|side-wall|accent)$/, workers: /^(worker-|work-pulse-)/ };
function groupOf(name: string): string {
  return Object.keys(MESH_GROUPS).find((group) => MESH_GROUPS[group].test(name)) ?? 'desks';
}
const meshKnob = params.get('meshes');
if (meshKnob) {
  const [how, group] = meshKnob.split(':');
  const drawn = (name: string) => (how === 'only' ? groupOf(name) === group : how === 'without' ? groupOf(name) !== group : false);
  // Disabled rather than hidden: the wall cut-away sets visibility every frame.
  for (const mesh of app.scene.meshes) if (!drawn(mesh.name)) mesh.setEnabled(false);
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

/** Frames, draw calls, triangles and main-thread milliseconds of `scene.render`, counted from here on. */
function countFrames(): () => { frames: number; drawCalls: number; triangles: number; activeMeshes: number; renderMs: number } {
  const drawCalls = () => (app.engine as unknown as { _drawCalls: { current: number } })._drawCalls.current;
  const first = drawCalls();
  let frames = 0;
  let triangles = 0;
  let activeMeshes = 0;
  let renderMs = 0;
  let started = 0;
  const before = app.scene.onBeforeAnimationsObservable.add(() => (started = performance.now()));
  const after = app.scene.onAfterRenderObservable.add(() => {
    frames++;
    renderMs += performance.now() - started;
    triangles += app.scene.getActiveIndices() / 3;
    activeMeshes += app.scene.getActiveMeshes().length;
  });
  return () => {
    app.scene.onBeforeAnimationsObservable.remove(before);
    app.scene.onAfterRenderObservable.remove(after);
    const per = (n: number) => (frames ? n / frames : 0);
    return { frames, drawCalls: per(drawCalls() - first), triangles: per(triangles), activeMeshes: per(activeMeshes), renderMs: per(renderMs) };
  };
}

/**
 * Median milliseconds of one frame drawn outside the display's pace: the
 * camera turned a step, the scene drawn, then one pixel read back, which waits
 * for the GPU process to finish it. Nothing is composited, so this is the
 * drawing alone. Meant for a paused page.
 */
function renderCost(frames: number): number {
  const gl = (app.engine as unknown as { _gl: WebGL2RenderingContext })._gl;
  const pixel = new Uint8Array(4);
  const times: number[] = [];
  for (let i = 0; i < frames; i++) {
    app.camera.alpha += 0.01;
    const started = performance.now();
    app.engine.beginFrame();
    app.scene.render();
    app.engine.endFrame();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const controls: BenchControls & { framesDrawn(): number; countFrames: typeof countFrames; renderCost: typeof renderCost } = {
  measure,
  countFrames,
  renderCost,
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
