import type { Scene } from '@babylonjs/core/scene';
import type { FigureFactory, WorkerRegistry } from '../core/roster/worker-registry';
import { MovementController } from '../world/movement-controller';
import { WorkerFigure } from '../world/worker-figure';

/** Workers in the office scene: the world's figure and its walk at the default speed. */
export function officeFigureFactory(scene: Scene): FigureFactory<WorkerFigure, MovementController> {
  return {
    createFigure: (options) => new WorkerFigure({ scene, ...options }),
    createMovement: (figure) => new MovementController(scene, figure),
  };
}

export type OfficeWorkerRegistry = WorkerRegistry<WorkerFigure, MovementController>;
