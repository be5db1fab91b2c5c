import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshFrame } from './fresh-frame';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** A window whose animation frames come only when the test lets them. */
function fakeView(visibilityState: DocumentVisibilityState) {
  const frames = new Map<number, FrameRequestCallback>();
  let next = 0;
  const view = {
    document: { visibilityState },
    requestAnimationFrame: (cb: FrameRequestCallback) => (frames.set(++next, cb), next),
    cancelAnimationFrame: (id: number) => void frames.delete(id),
    setTimeout: ((cb: () => void, ms: number) => setTimeout(cb, ms)) as unknown as Window['setTimeout'],
    clearTimeout: ((id: number) => clearTimeout(id)) as Window['clearTimeout'],
  };
  const deliverFrames = () => {
    const due = [...frames.values()];
    frames.clear();
    for (const cb of due) cb(0);
  };
  return { view, frames, deliverFrames };
}

describe('a fresh frame for a capture', () => {
  it('waits for the animation frame where the page is on screen, drawing nothing itself', async () => {
    const { view, deliverFrames } = fakeView('visible');
    const render = vi.fn();
    let done = false;
    void freshFrame({ render, view, waitMs: 250 })().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(100);
    expect(done).toBe(false);
    deliverFrames();
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(render).not.toHaveBeenCalled();
  });

  it('draws the scene at once where the page says it is hidden', async () => {
    const { view, frames } = fakeView('hidden');
    const render = vi.fn();
    await freshFrame({ render, view })();
    expect(render).toHaveBeenCalledTimes(1);
    expect(frames.size).toBe(0);
  });

  it('draws the scene itself when no frame comes, and a late frame changes nothing', async () => {
    const { view, frames, deliverFrames } = fakeView('visible');
    const render = vi.fn();
    let done = false;
    void freshFrame({ render, view, waitMs: 250 })().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(249);
    expect([done, render.mock.calls.length]).toEqual([false, 0]);
    await vi.advanceTimersByTimeAsync(1);
    expect([done, render.mock.calls.length]).toEqual([true, 1]);
    expect(frames.size).toBe(0);
    deliverFrames();
    expect(render).toHaveBeenCalledTimes(1);
  });

  it('fails the capture with the renderer’s error', async () => {
    const { view } = fakeView('hidden');
    const failing = freshFrame({ render: () => { throw new Error('context lost'); }, view });
    await expect(failing()).rejects.toThrow('context lost');
  });
});
