import type { BusEvents } from './events';

type Listener<P> = (payload: P) => void;

/**
 * Synchronous, re-entrant publish/subscribe. Listeners of one event form an
 * insertion-ordered set, so subscribing the same function twice delivers once.
 */
export class EventBus {
  private readonly listeners = new Map<string, Set<Listener<any>>>();

  on<K extends keyof BusEvents>(event: K, listener: Listener<BusEvents[K]>): () => void {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(listener);
    return () => {
      this.listeners.get(event)?.delete(listener);
    };
  }

  emit<K extends keyof BusEvents>(
    event: K,
    ...payload: BusEvents[K] extends void ? [] : [BusEvents[K]]
  ): void {
    const set = this.listeners.get(event);
    if (!set) return;
    // A listener that unsubscribes another mid-delivery must not skip a third one.
    for (const listener of [...set]) {
      if (set.has(listener)) listener(payload[0]);
    }
  }
}
