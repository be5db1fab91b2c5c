const TIMER_SCRIPT = 'onmessage = (e) => setTimeout(() => postMessage(e.data), e.data.ms);';

/**
 * A wait whose timer runs in a worker. A hidden web view throttles the page's
 * own timers to about one a second, which would leave a recording of a hidden
 * office with a frame a second; workers' timers are not throttled. Where no
 * worker can be made, the page's own timer serves.
 */
export function workerTimer(): (ms: number) => Promise<void> {
  let worker: Worker | null | undefined;
  let nextId = 0;
  const pending = new Map<number, () => void>();
  const start = (): Worker | null => {
    try {
      const url = URL.createObjectURL(new Blob([TIMER_SCRIPT], { type: 'text/javascript' }));
      const made = new Worker(url);
      made.onmessage = (event: MessageEvent<{ id: number }>) => {
        pending.get(event.data.id)?.();
        pending.delete(event.data.id);
      };
      return made;
    } catch {
      return null;
    }
  };
  return (ms) => {
    if (worker === undefined) worker = typeof Worker === 'function' ? start() : null;
    const timer = worker;
    if (!timer) return new Promise((resolve) => setTimeout(resolve, ms));
    return new Promise((resolve) => {
      const id = ++nextId;
      pending.set(id, resolve);
      timer.postMessage({ id, ms });
    });
  };
}
