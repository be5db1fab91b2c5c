import { describe, expect, it } from 'vitest';
import { EventBus } from './event-bus';

describe('EventBus', () => {
  it('delivers once to a function subscribed twice, and stops after unsubscribe', () => {
    const bus = new EventBus();
    const seen: string[] = [];
    const listener = (id: string) => seen.push(id);
    const off = bus.on('WORKER_SELECTED', listener);
    bus.on('WORKER_SELECTED', listener);
    bus.emit('WORKER_SELECTED', 'alex');
    off();
    bus.emit('WORKER_SELECTED', 'maya');
    expect(seen).toEqual(['alex']);
  });

  it('unsubscribes exactly the listener it was returned for', () => {
    const bus = new EventBus();
    const seen: string[] = [];
    const offA = bus.on('WORKER_SELECTED', (id) => seen.push(`a:${id}`));
    bus.on('WORKER_SELECTED', (id) => seen.push(`b:${id}`));
    offA();
    offA();
    bus.emit('WORKER_SELECTED', 'sam');
    expect(seen).toEqual(['b:sam']);
  });

  it('delivers a nested emit at once, before the outer emit reaches its later listeners', () => {
    const bus = new EventBus();
    const order: string[] = [];
    bus.on('WORKSTATION_SELECTED', (id) => {
      order.push(`first:${id}`);
      bus.emit('WORKER_SELECTED', 'alex');
    });
    bus.on('WORKSTATION_SELECTED', (id) => order.push(`second:${id}`));
    bus.on('WORKER_SELECTED', (id) => order.push(`nested:${id}`));
    bus.emit('WORKSTATION_SELECTED', 'developer-desk');
    expect(order).toEqual(['first:developer-desk', 'nested:alex', 'second:developer-desk']);
  });

  it('keeps no history and ignores events nobody listens to', () => {
    const bus = new EventBus();
    bus.emit('METRICS_CHANGED');
    const seen: unknown[] = [];
    bus.on('METRICS_CHANGED', () => seen.push('changed'));
    expect(seen).toEqual([]);
    bus.emit('METRICS_CHANGED');
    expect(seen).toEqual(['changed']);
  });
});
