// The machine's ceiling for the office's canvas: a 1440 × 900 WebGL2 canvas
// (antialias, preserved drawing buffer) that does nothing but clear, once per
// display frame. It answers the same controls as the office page, so both are
// measured alike.
import type { BenchWindow } from './bench-controls';

const canvas = document.getElementById('reference') as HTMLCanvasElement;
const gl = canvas.getContext('webgl2', { antialias: true, preserveDrawingBuffer: true });
if (!gl) throw new Error('WebGL2 is not available');

const afterFrame = new Set<() => void>();
let running = true;
let pending = 0;

function frame(): void {
  pending = 0;
  if (!running) return;
  gl!.clearColor(0.969, 0.953, 0.925, 1);
  gl!.clear(gl!.COLOR_BUFFER_BIT | gl!.DEPTH_BUFFER_BIT);
  for (const listener of [...afterFrame]) listener();
  pending = requestAnimationFrame(frame);
}

const bench = window as unknown as BenchWindow;
bench.officeBench = {
  measure(ms, minFrames = 10) {
    return new Promise((done) => {
      let frames = 0;
      const start = performance.now();
      const count = () => {
        frames++;
        const elapsed = performance.now() - start;
        if (elapsed >= ms && frames >= minFrames) {
          afterFrame.delete(count);
          done((frames * 1000) / elapsed);
        }
      };
      afterFrame.add(count);
    });
  },
  level: () => 1,
  pause() {
    running = false;
    if (pending) cancelAnimationFrame(pending);
    pending = 0;
  },
  resume() {
    running = true;
    if (!pending) pending = requestAnimationFrame(frame);
  },
};
afterFrame.add(function first() {
  bench.officeBench.firstFrameMs = performance.now();
  afterFrame.delete(first);
});
pending = requestAnimationFrame(frame);
