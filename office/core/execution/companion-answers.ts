import { ROUTES } from '@tellaro/protocol/paths';

export interface CompanionAnswersOptions {
  fetch?: typeof fetch;
  /** Waits between two asks; grows from the first to the last. */
  delaysMs?: readonly number[];
  sleep?: (ms: number) => Promise<void>;
}

/**
 * A function that resolves once the companion answers its health route again
 * (the shell restarts a companion that went away). Callers waiting at the same
 * time share one series of asks.
 */
export function companionAnswers(options: CompanionAnswersOptions = {}): () => Promise<void> {
  const ask = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
  const delays = options.delaysMs ?? [500, 1000, 2000, 4000];
  const sleep = options.sleep ?? ((ms) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  let waiting: Promise<void> | undefined;
  const answers = async () => {
    try {
      return (await ask(ROUTES.health, { cache: 'no-store' })).ok;
    } catch {
      return false;
    }
  };
  return () =>
    (waiting ??= (async () => {
      for (let attempt = 0; ; attempt += 1) {
        await sleep(delays[Math.min(attempt, delays.length - 1)]);
        if (await answers()) return;
      }
    })().finally(() => (waiting = undefined)));
}
