// Where the animated office's frame goes, on two cores (profile.sh pins it):
// the office as the bench draws it beside the clear-only page, without
// multisampling, with no mesh drawn and with one group of meshes alone, in
// rotated rounds of one browser. For each: frames per second, the ratio to
// the clear-only page in the same round, CPU milliseconds per frame by thread
// (SwiftShader's rasterising workers in the GPU process, the GPU process's
// main thread, the page's main thread, the rest), and per frame the draw
// calls, triangles, active meshes and the main-thread time of scene.render;
// then, the page paused, the time to draw one frame and read a pixel back
// (the drawing alone, nothing composited). SwiftShader's workers spin while
// they wait for work, so their CPU counts some waiting too.
// PROFILE_VARIANTS=name,name picks variants; PROFILE_QUERY adds to each office query.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { median, openWarmedPages } from '../lib/office-page.mjs';
import { processTree } from '../lib/process-cpu.mjs';

const here = resolve(new URL('.', import.meta.url).pathname);
const SAMPLE_MS = Number(process.env.OFFICE_FPS_SAMPLE_MS ?? 2500);
const ROUNDS = Number(process.env.OFFICE_FPS_ROUNDS ?? 4);
const extra = process.env.PROFILE_QUERY ?? '';

const office = (knobs = '') => `?resolution=full&animate=on${knobs}${extra}`;
const all = {
  clearOnly: 'clear-only.html',
  office: office(),
  msaaOff: office('&msaa=off'),
  noMeshes: office('&meshes=none'),
  onlyFloor: office('&meshes=only:floor'),
  onlyWalls: office('&meshes=only:walls'),
  onlyDesks: office('&meshes=only:desks'),
  onlyWorkers: office('&meshes=only:workers'),
  noTagsNoMeshes: office('&meshes=none&tags=off'),
};
const picked = process.env.PROFILE_VARIANTS?.split(',');
const variants = Object.fromEntries(Object.entries(all).filter(([name]) => name === 'clearOnly' || !picked || picked.includes(name)));

/** CPU ticks (1/100 s) of every thread under this process, by kind. */
function threadTicks() {
  const ticks = {};
  for (const pid of processTree(process.pid)) {
    if (pid === process.pid) continue;
    let kind;
    try {
      kind = readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/)?.[1] ?? 'browser';
    } catch {
      continue;
    }
    for (const tid of listTasks(pid)) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const group = threadGroup(kind, name);
        ticks[`${pid}/${tid}`] = { group, ticks: Number(fields[11]) + Number(fields[12]) };
      } catch {}
    }
  }
  return ticks;
}
/** Chromium names its processes' main threads after the binary (or CrGpuMain, CrRendererMain). */
function threadGroup(kind, name) {
  const main = name === 'chromium' || name.startsWith('Cr');
  if (kind === 'gpu-process') return /^Thread<\d+>$/.test(name) ? 'swiftshader' : main ? 'gpuMain' : name.startsWith('VizCompositor') ? 'viz' : 'other';
  if (kind === 'renderer') return main ? 'pageMain' : name === 'Compositor' ? 'pageCompositor' : 'other';
  return 'other';
}

function listTasks(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`);
  } catch {
    return [];
  }
}

const { pages, close } = await openWarmedPages(join(here, 'dist'), variants);

const names = Object.keys(pages);
const fps = Object.fromEntries(names.map((n) => [n, []]));
const cpu = Object.fromEntries(names.map((n) => [n, {}]));
const frames = Object.fromEntries(names.map((n) => [n, 0]));
const scene = {};
const drawing = {};
for (let round = 0; round < ROUNDS; round++) {
  for (const name of names.map((_, i) => names[(i + round) % names.length])) {
    const page = pages[name];
    await page.bringToFront();
    await page.evaluate(() => window.officeBench.resume());
    await page.evaluate(() => window.officeBench.measure(600, 3));
    const counting = name !== 'clearOnly';
    if (counting) await page.evaluate(() => (window.profileCount = window.officeBench.countFrames()));
    const before = threadTicks();
    const started = performance.now();
    const rate = await page.evaluate((ms) => window.officeBench.measure(ms), SAMPLE_MS);
    const seconds = (performance.now() - started) / 1000;
    const after = threadTicks();
    if (counting) (scene[name] ??= []).push(await page.evaluate(() => window.profileCount()));
    await page.evaluate(() => window.officeBench.pause());
    if (counting) (drawing[name] ??= []).push(await page.evaluate(() => window.officeBench.renderCost(15)));
    fps[name].push(rate);
    frames[name] += rate * seconds;
    for (const [id, { group, ticks }] of Object.entries(after)) {
      cpu[name][group] = (cpu[name][group] ?? 0) + (ticks - (before[id]?.ticks ?? 0)) * 10;
    }
  }
}
await close();

const f = (n, d = 1) => n.toFixed(d);
const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`office-fps profile: ${ROUNDS} rotated rounds of ${SAMPLE_MS} ms, 1440x900, headless Chromium (SwiftShader), CPU affinity ${process.env.OFFICE_FPS_CORES ?? 'as started'}, load ${load}; medians`);
console.log('  variant          fps   to clear   CPU ms/frame: all  swiftshader gpuMain viz pageMain pageCompositor other   per frame: draws triangles meshes render-ms   drawn alone ms');
for (const name of names) {
  const ratio = median(fps[name].map((v, i) => v / fps.clearOnly[i]));
  const per = (group) => (cpu[name][group] ?? 0) / frames[name];
  const groups = ['swiftshader', 'gpuMain', 'viz', 'pageMain', 'pageCompositor', 'other'];
  const total = groups.reduce((sum, g) => sum + per(g), 0);
  const s = scene[name];
  const sceneText = s ? `${f(median(s.map((x) => x.drawCalls)), 0).padStart(6)} ${f(median(s.map((x) => x.triangles)), 0).padStart(9)} ${f(median(s.map((x) => x.activeMeshes)), 0).padStart(6)} ${f(median(s.map((x) => x.renderMs)), 2).padStart(9)} ${f(median(drawing[name])).padStart(14)}` : '';
  console.log(`  ${name.padEnd(15)} ${f(median(fps[name])).padStart(5)}  ${f(ratio, 2).padStart(8)}   ${f(total).padStart(17)}  ${groups.map((g) => f(per(g)).padStart(g.length)).join(' ')}   ${sceneText}`);
}
