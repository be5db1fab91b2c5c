import { MovementController } from '../world/movement-controller';
import { WorkerFigure } from '../world/worker-figure';
import type { FigureFactory } from '../core/roster/worker-registry';
import { WorkerRegistry } from '../core/roster/worker-registry';

/** Workers in the office scene: the world's figure and its walk at the default speed. */
export const officeFigureFactory: FigureFactory<WorkerFigure, MovementController> = {
  createFigure: ({ scene, displayName, subtitle, color, onPick, onHover }) =>
    new WorkerFigure(scene, displayName, subtitle, color, onPick, onHover),
  createMovement: (scene, figure) => new MovementController(scene, figure),
};

export type OfficeWorkerRegistry = WorkerRegistry<WorkerFigure, MovementController>;
