// Test support: the office's scene, desks and worker figures in a null engine, on a given store.
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { EventBus } from '../core/event-bus';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import { WorkerRegistry } from '../core/roster/worker-registry';
import type { Settings } from '../core/settings';
import { WorkstationRegistry } from '../core/workstations/workstation-registry';
import { buildEnvironment } from '../world/environment';
import { MovementController } from '../world/movement-controller';
import { createOfficeScene } from '../world/scene-factory';
import { WorkerFigure } from '../world/worker-figure';

export function nullOffice(settings: Settings) {
  const engine = new NullEngine();
  const { scene } = createOfficeScene(engine);
  const workstations = new WorkstationRegistry({ settings });
  buildEnvironment(scene, workstations.getAll(), document.createElement('div'));
  const workers = new WorkerRegistry({
    definitions: builtinWorkerDefinitions(),
    bus: new EventBus(),
    settings,
    figures: {
      createFigure: (options) => new WorkerFigure({ scene, ...options }),
      createMovement: (figure) => new MovementController(scene, figure),
    },
  });
  return { engine, scene, workers, workstations };
}
