import type { MovementPort, WorkerFigurePort } from '../core/roster/figure-port';

const noop = () => {};

/** A figure that does nothing, for tests that watch only the parts they override. */
export function quietFigure<T extends object = object>(overrides: Partial<WorkerFigurePort> & T = {} as T): WorkerFigurePort & T {
  return {
    setPosition: noop,
    setSelected: noop,
    setTask: noop,
    setDisplayName: noop,
    setDebugMode: noop,
    updateStatus: noop,
    setFaceOverlay: noop,
    setFaceOverlayTransform: noop,
    dispose: noop,
    ...overrides,
  } as WorkerFigurePort & T;
}

/** A movement that arrives at once and stands nowhere in particular. */
export function quietMovement(): MovementPort {
  return { moveTo: async () => {}, getTarget: () => undefined, dispose: noop };
}
