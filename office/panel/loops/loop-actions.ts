import { errorMessage } from '../shared/companion-requests';
import type { PanelContext } from '../panel-context';
import type { LoopCardHandlers } from './loop-cards';

/** "Run": starts a fresh run; the engine's refusal is what the user reads. */
export function runLoop(ctx: PanelContext, loopId: string): void {
  try {
    ctx.loops.run(loopId);
    ctx.notify('Loop started', 'success');
  } catch (error) {
    ctx.notify(errorMessage(error, 'Unable to run loop'), 'info');
  }
}

/** The engine announces each change, on which the panel renders; these need no toast. */
export function loopCardHandlers(ctx: PanelContext): LoopCardHandlers {
  return {
    run: (loopId) => runLoop(ctx, loopId),
    pause: (loopId) => ctx.loops.pause(loopId),
    resume: (loopId) => ctx.loops.resume(loopId),
    cancel: (loopId) => ctx.loops.cancel(loopId),
    review: (loopId, approved) => ctx.loops.review(loopId, approved),
  };
}
