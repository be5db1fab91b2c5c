import { MovementController } from '../../world/movement-controller';
import { WorkerFigure } from '../../world/worker-figure';
import type { FigureFactory } from './worker-registry';
import { WorkerRegistry } from './worker-registry';

/** Workers in the office scene: the world's figure and its walk at the default speed. */
export const officeFigureFactory: FigureFactory<WorkerFigure, MovementController> = {
  createFigure: ({ scene, displayName, subtitle, color, onPick, onHover }) =>
    new WorkerFigure(scene, displayName, subtitle, color, onPick, onHover),
  createMovement: (scene, figure) => new MovementController(scene, figure),
};

export type OfficeWorkerRegistry = WorkerRegistry<WorkerFigure, MovementController>;
